// Rectangle helpers of the edit model and the overlays, until those modules
// provide them.
import type { HighlightEntry, NormRect } from "../edits/types";

export interface PixelRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const hasSize = (r: NormRect) => r.w > 0 && r.h > 0;
const copy = (r: NormRect): NormRect => ({ x: r.x, y: r.y, w: r.w, h: r.h });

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

export function highlightRects(entry: HighlightEntry): NormRect[] {
  if (Array.isArray(entry.rects) && entry.rects.length > 0) return entry.rects.filter(hasSize).map(copy);
  return hasSize(entry) ? [copy(entry)] : [];
}

export function intersectionArea(a: NormRect, b: NormRect): number {
  const w = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

export function rectArea(r: NormRect): number {
  return Math.max(0, r.w) * Math.max(0, r.h);
}

export function rotateRectCw(r: NormRect): NormRect {
  return { x: 1 - r.y - r.h, y: r.x, w: r.h, h: r.w };
}

export function rotateRectBy(r: NormRect, degrees: number): NormRect {
  const turns = (((degrees % 360) + 360) % 360) / 90;
  let out = copy(r);
  for (let i = 0; i < turns; i += 1) out = rotateRectCw(out);
  return out;
}

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

export function toNormRect(rect: PixelRect, W: number, H: number): NormRect {
  if (!(W > 0) || !(H > 0)) return { x: 0, y: 0, w: 0, h: 0 };
  return { x: clamp01(rect.left / W), y: clamp01(rect.top / H), w: clamp01(rect.width / W), h: clamp01(rect.height / H) };
}

export function toPixelRect(rect: NormRect, W: number, H: number): PixelRect {
  return { left: rect.x * W, top: rect.y * H, width: rect.w * W, height: rect.h * H };
}
