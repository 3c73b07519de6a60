// Reads the Highlight annotations that the opened documents already hold, so
// that they can be seen, edited and exported again.
import type { HighlightEntry, NormRect } from "../edits/types";
import { highlightPalette } from "../edits/values";
import { pageViewport, resolvePage } from "../model/registry";
import type { PageEntry } from "../model/types";
import { boundingBox } from "../edits/highlightEntries";

/** What the conversion needs of a pdf.js viewport. */
export interface PointViewport {
  width: number;
  height: number;
  convertToViewportPoint(x: number, y: number): number[];
}

/** What the conversion reads of a pdf.js annotation record. */
export interface AnnotationLike {
  subtype?: unknown;
  color?: ArrayLike<number> | null;
  quadPoints?: ArrayLike<number> | null;
  rect?: ArrayLike<number> | null;
}

export interface ImportedHighlight extends NormRect {
  color: string;
  rects: NormRect[];
}

/** The palette id whose colour is nearest to an annotation colour given in
 * 0..1 or 0..255 components. */
export function nearestPaletteId(rgb: ArrayLike<number> | null | undefined): string {
  if (!rgb || rgb.length < 3) return "yellow";
  let components = [Number(rgb[0]), Number(rgb[1]), Number(rgb[2])];
  if (components.some((c) => c > 1)) components = components.map((c) => c / 255);
  let best = highlightPalette[0];
  let bestDistance = Infinity;
  for (const row of highlightPalette) {
    const d = row.rgb.reduce((sum, value, i) => sum + (value - components[i]) ** 2, 0);
    if (d < bestDistance) {
      best = row;
      bestDistance = d;
    }
  }
  return best.id;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** A rectangle [x1, y1, x2, y2] of PDF user space in fractions of the page
 * as the viewport shows it. */
export function pdfRectToNorm(rect: ArrayLike<number> | null | undefined, viewport: PointViewport | null | undefined): NormRect | null {
  if (!viewport || !(viewport.width > 0) || !(viewport.height > 0)) return null;
  if (typeof viewport.convertToViewportPoint !== "function" || !rect || rect.length < 4) return null;
  const [ax, ay] = viewport.convertToViewportPoint(Number(rect[0]), Number(rect[1]));
  const [bx, by] = viewport.convertToViewportPoint(Number(rect[2]), Number(rect[3]));
  const width = Math.abs(bx - ax);
  const height = Math.abs(by - ay);
  if (!(width > 0.5) || !(height > 0.5)) return null;
  return {
    x: clamp01(Math.min(ax, bx) / viewport.width),
    y: clamp01(Math.min(ay, by) / viewport.height),
    w: clamp01(width / viewport.width),
    h: clamp01(height / viewport.height),
  };
}

function quadRects(quadPoints: ArrayLike<number>, viewport: PointViewport): NormRect[] {
  const rects: NormRect[] = [];
  for (let at = 0; at + 8 <= quadPoints.length; at += 8) {
    const xs = [0, 2, 4, 6].map((i) => Number(quadPoints[at + i]));
    const ys = [1, 3, 5, 7].map((i) => Number(quadPoints[at + i]));
    const rect = pdfRectToNorm([Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)], viewport);
    if (rect) rects.push(rect);
  }
  return rects;
}

export function highlightFromAnnotation(annotation: AnnotationLike, viewport: PointViewport): ImportedHighlight | null {
  if (annotation?.subtype !== "Highlight") return null;
  const color = nearestPaletteId(annotation.color);
  const quadPoints = annotation.quadPoints;
  let rects = quadPoints && quadPoints.length >= 8 ? quadRects(quadPoints, viewport) : [];
  if (rects.length === 0) {
    const own = pdfRectToNorm(annotation.rect, viewport);
    rects = own ? [own] : [];
  }
  const box = boundingBox(rects);
  if (!box) return null;
  return { color, rects, ...box };
}

/** Every Highlight annotation of the listed pages, as highlight entries with
 * ids "hl-loaded-1", "hl-loaded-2", … in page order. */
export async function importHighlights(pageList: PageEntry[]): Promise<HighlightEntry[]> {
  const found: HighlightEntry[] = [];
  for (let p = 1; p <= pageList.length; p += 1) {
    const resolved = await resolvePage(p, pageList);
    if (!resolved) continue;
    let annotations: AnnotationLike[];
    try {
      annotations = await resolved.page.getAnnotations({ intent: "display" });
    } catch {
      continue;
    }
    const viewport = pageViewport(resolved.page, resolved.entry, 1);
    for (const annotation of annotations) {
      try {
        const highlight = highlightFromAnnotation(annotation, viewport);
        if (!highlight) continue;
        const { color, x, y, w, h, rects } = highlight;
        found.push({ id: `hl-loaded-${found.length + 1}`, pageNumber: p, color: color || "yellow", rects, x, y, w, h });
      } catch (error) {
        console.warn(`Skip highlight on page ${p}:`, error);
      }
    }
  }
  return found;
}
