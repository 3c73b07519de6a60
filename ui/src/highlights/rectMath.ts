// Turning the browser's selection rectangles into a few highlight
// rectangles: noise filters in window pixels, line merging in page fractions.
import type { NormRect } from "../edits/types";
import { intersectionArea, rectArea } from "../edits/highlightEntries";
import type { DragBounds } from "../layers/selectionAssist";

/** A rectangle in window (client) pixels. */
export interface ClientBox {
  left: number;
  top: number;
  width: number;
  height: number;
  right: number;
  bottom: number;
}

/** A client rectangle that may lack its right and bottom edges. */
export type ClientRectLike = Pick<ClientBox, "left" | "top" | "width" | "height"> & Partial<ClientBox>;


export function unionRect(a: NormRect, b: NormRect): NormRect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/** Whether two pieces belong to one highlight rectangle: they overlap
 * enough, or they sit on one line with a small horizontal gap. */
export function canMergeRects(a: NormRect, b: NormRect, minCoverage = 0.35, lineSlack = 0.6, maxGapFactor = 0.45): boolean {
  const smaller = Math.min(rectArea(a), rectArea(b));
  if (smaller > 0 && intersectionArea(a, b) / smaller >= minCoverage) return true;
  const ca = a.y + a.h / 2;
  const cb = b.y + b.h / 2;
  const slack = Math.min(a.h, b.h) * lineSlack;
  if (!(slack > 0) || Math.abs(ca - cb) > slack) return false;
  const gap = Math.max(0, Math.max(a.x, b.x) - Math.min(a.x + a.w, b.x + b.w));
  return gap <= Math.max(a.h, b.h) * maxGapFactor;
}

export function mergeRects(rects: readonly NormRect[]): NormRect[] {
  const out = rects.filter((r) => r.w > 0 && r.h > 0).map((r) => ({ x: r.x, y: r.y, w: r.w, h: r.h }));
  if (out.length <= 1) return out;
  let merged = true;
  while (merged) {
    merged = false;
    search: for (let i = 0; i < out.length; i += 1) {
      for (let j = i + 1; j < out.length; j += 1) {
        if (!canMergeRects(out[i], out[j])) continue;
        out[i] = unionRect(out[i], out[j]);
        out.splice(j, 1);
        merged = true;
        break search;
      }
    }
  }
  return out;
}

export function median(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function boxesIntersect(a: DragBounds, b: DragBounds): boolean {
  return !(a.right <= b.left || a.left >= b.right || a.bottom <= b.top || a.top >= b.bottom);
}

export function completeBox(r: ClientRectLike): ClientBox {
  return {
    left: r.left,
    top: r.top,
    width: r.width,
    height: r.height,
    right: r.right ?? r.left + r.width,
    bottom: r.bottom ?? r.top + r.height,
  };
}

const verticalCentre = (b: { top: number; bottom: number }) => (b.top + b.bottom) / 2;

/** Drops the selection rectangles that are no text (tall blocks, caret bars,
 * slivers) and, with the bounds of the drag that made the selection, those
 * far from it. */
export function filterSelectionRects(rects: readonly ClientRectLike[], dragBounds: DragBounds | null): ClientBox[] {
  const boxes = rects.map(completeBox).filter((b) => b.width >= 2 && b.height >= 2);
  if (boxes.length === 0) return [];
  const m = median(boxes.map((b) => b.height)) || boxes[0].height;
  const kept = boxes.filter(
    (b) =>
      !(b.height > Math.max(2.8 * m, 28)) &&
      !(b.width < 4 && b.height > 0.6 * m) &&
      !(b.width < 0.35 * m && b.height > 2.2 * b.width),
  );
  if (kept.length === 0 || !dragBounds) return kept;

  const dh = Math.max(0, dragBounds.bottom - dragBounds.top);
  const dw = Math.max(0, dragBounds.right - dragBounds.left);
  if (dh <= 1.85 * m) {
    const centre = verticalCentre(dragBounds);
    const reach = Math.max(0.9 * m, 0.5 * dh + 0.35 * m);
    const onLine = kept.filter((b) => Math.abs(verticalCentre(b) - centre) <= reach);
    const touched = onLine.filter((b) => boxesIntersect(b, dragBounds));
    return touched.length > 0 && dw < 8 * m ? touched : onLine;
  }
  const within = kept.filter(
    (b) => b.bottom >= dragBounds.top - 0.75 * m && b.top <= dragBounds.bottom + 0.75 * m,
  );
  return within.length > 0 ? within : kept;
}
