// Building highlight entries from rectangles and telling when two
// highlights cover the same text.
import type { HighlightEntry, NormRect } from "./types";

const hasSize = (r: NormRect) => r.w > 0 && r.h > 0;
const copyRect = (r: NormRect): NormRect => ({ x: r.x, y: r.y, w: r.w, h: r.h });

/** The entry's rectangles of positive size; an entry without rectangles
 * stands for its own box. */
export function highlightRects(entry: Pick<HighlightEntry, "x" | "y" | "w" | "h"> & { rects?: NormRect[] }): NormRect[] {
  if (Array.isArray(entry.rects) && entry.rects.length > 0) return entry.rects.filter(hasSize).map(copyRect);
  return hasSize(entry) ? [copyRect(entry)] : [];
}

/** The smallest box covering all the rectangles, or null when there are
 * none or the box has no size. */
export function boundingBox(rects: readonly NormRect[]): NormRect | null {
  if (rects.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const r of rects) {
    left = Math.min(left, r.x);
    top = Math.min(top, r.y);
    right = Math.max(right, r.x + r.w);
    bottom = Math.max(bottom, r.y + r.h);
  }
  const box = { x: left, y: top, w: right - left, h: bottom - top };
  return hasSize(box) ? box : null;
}

export function makeHighlight(
  id: string,
  pageNumber: number,
  color: string,
  rects: readonly NormRect[],
): HighlightEntry | null {
  const kept = rects.filter(hasSize).map(copyRect);
  const box = boundingBox(kept);
  if (!box) return null;
  return { id, pageNumber, color, rects: kept, x: box.x, y: box.y, w: box.w, h: box.h };
}

export function rectArea(r: NormRect): number {
  return Math.max(0, r.w) * Math.max(0, r.h);
}

/** The area two boxes share; boxes that only touch share none. */
export function intersectionArea(a: NormRect, b: NormRect): number {
  const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

/** True when the overlap covers at least minCoverage of the smaller box. */
export function overlapsEnough(a: NormRect, b: NormRect, minCoverage = 0.45): boolean {
  const overlap = intersectionArea(a, b);
  const smaller = Math.min(rectArea(a), rectArea(b));
  return overlap > 0 && smaller > 0 && overlap / smaller >= minCoverage;
}

export function highlightOverlaps(entry: HighlightEntry, rects: readonly NormRect[]): boolean {
  const own = highlightRects(entry);
  return own.some((a) => rects.some((b) => overlapsEnough(a, b)));
}

/** The list without the highlights on the page that the rectangles cover,
 * followed by the new entries (one of two overlapping new entries only). */
export function replaceOverlappingHighlights(
  list: readonly HighlightEntry[],
  pageNumber: number,
  rects: readonly NormRect[],
  newEntries: readonly HighlightEntry[],
): HighlightEntry[] {
  const kept = list.filter((h) => h.pageNumber !== pageNumber || !highlightOverlaps(h, rects));
  const appended: HighlightEntry[] = [];
  for (const entry of newEntries) {
    const own = highlightRects(entry);
    if (!appended.some((a) => highlightOverlaps(a, own))) appended.push(entry);
  }
  return [...kept, ...appended];
}
