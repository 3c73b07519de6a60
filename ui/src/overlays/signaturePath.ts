// Signature strokes as drawing paths inside their pad.
import type { InkPoint, NormRect } from "../edits/types";

/** "M x y L x y …" in pad pixels with one decimal, or "" for no points. */
export function strokePath(stroke: readonly InkPoint[], box: NormRect, padWidth: number, padHeight: number): string {
  return stroke
    .map((p, i) => {
      const x = ((p.x - box.x) / Math.max(1e-6, box.w)) * padWidth;
      const y = ((p.y - box.y) / Math.max(1e-6, box.h)) * padHeight;
      return `${i === 0 ? "M" : "L"} ${x.toFixed(1)} ${y.toFixed(1)}`;
    })
    .join(" ");
}

/** The point of the pad at a local pixel position, in page fractions. */
export function padPointToPage(local: { x: number; y: number }, box: NormRect, padWidth: number, padHeight: number): InkPoint {
  return {
    x: box.x + (local.x / Math.max(1, padWidth)) * box.w,
    y: box.y + (local.y / Math.max(1, padHeight)) * box.h,
  };
}
