// Geometry of the on-page edits: pixel boxes of the page slot and their
// page-fraction form, moving and resizing boxes, and the sizes derived from
// a box.
import type { InkPoint, NormRect } from "./types";

/** A box in CSS pixels of the page slot. */
export interface PixelRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** What a text field's content measures, in pixels. */
export interface ContentMeasure {
  scrollHeight: number;
  scrollWidth: number;
  clientWidth: number;
}

export type ResizeHandle = "nw" | "ne" | "sw" | "se";

/** The smallest text box, signature or image on screen, and the smallest
 * box the automatic text fit makes. */
export const fitMinPx = 24;
/** The smallest box a transform makes unless told otherwise, per direction. */
export const defaultMinFraction = 0.02;

export function clamp(v: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, v));
}

/** A value brought into 0..1; anything that is not a number counts as 0. */
export function clamp01(v: unknown): number {
  return typeof v === "number" && !Number.isNaN(v) ? clamp(v, 0, 1) : 0;
}

/** The pointer's position on the element, scaled from the element's size on
 * screen to w × h and kept inside it; (0, 0) for an element without size. */
export function pointerToLocal(
  element: Element,
  clientX: number,
  clientY: number,
  w: number,
  h: number,
): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  if (!(box.width > 0) || !(box.height > 0)) return { x: 0, y: 0 };
  return {
    x: clamp(((clientX - box.left) / box.width) * w, 0, w),
    y: clamp(((clientY - box.top) / box.height) * h, 0, h),
  };
}

export function rectFromPoints(x0: number, y0: number, x1: number, y1: number): PixelRect {
  return { left: Math.min(x0, x1), top: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
}

export function toNormRect(rect: PixelRect, W: number, H: number): NormRect {
  if (!(W > 0) || !(H > 0)) return { x: 0, y: 0, w: 0, h: 0 };
  return {
    x: clamp01(rect.left / W),
    y: clamp01(rect.top / H),
    w: clamp01(rect.width / W),
    h: clamp01(rect.height / H),
  };
}

export function toPixelRect(rect: NormRect, W: number, H: number): PixelRect {
  return { left: rect.x * W, top: rect.y * H, width: rect.w * W, height: rect.h * H };
}

/** The box moved by dx, dy (page fractions), kept on the page. */
export function moveRect<T extends NormRect>(r: T, dx: number, dy: number): T {
  return { ...r, x: clamp(r.x + dx, 0, 1 - r.w), y: clamp(r.y + dy, 0, 1 - r.h) };
}

/** The box with the corner `handle` dragged by dx, dy, the opposite corner
 * fixed; with an aspect (w / h in page fractions) the shape is kept. */
export function resizeRect<T extends NormRect>(
  r: T,
  handle: ResizeHandle,
  dx: number,
  dy: number,
  minW = defaultMinFraction,
  minH = defaultMinFraction,
  aspect?: number | null,
): T {
  if (aspect !== undefined && aspect !== null && aspect > 0) {
    return resizeRectLocked(r, handle, dx, dy, minW, minH, aspect);
  }
  let left = r.x;
  let top = r.y;
  let right = r.x + r.w;
  let bottom = r.y + r.h;
  if (handle.includes("e")) right = clamp(r.x + r.w + dx, r.x + minW, 1);
  if (handle.includes("w")) left = clamp(r.x + dx, 0, r.x + r.w - minW);
  if (handle.includes("s")) bottom = clamp(r.y + r.h + dy, r.y + minH, 1);
  if (handle.includes("n")) top = clamp(r.y + dy, 0, r.y + r.h - minH);
  return { ...r, x: left, y: top, w: Math.max(minW, right - left), h: Math.max(minH, bottom - top) };
}

/** Resizing that keeps the box's aspect (w / h in page fractions). The
 * corner opposite the handle stays where it is, and where the page's edges
 * leave no more room the box stops growing, still at its aspect. */
export function resizeRectLocked<T extends NormRect>(
  r: T,
  handle: ResizeHandle,
  dx: number,
  dy: number,
  minW: number,
  minH: number,
  aspect: number,
): T {
  if (Math.abs(dx) <= 1e-9 && Math.abs(dy) <= 1e-9) return { ...r };
  const west = handle.includes("w");
  const north = handle.includes("n");
  const mw = Math.max(minW, minH * aspect);
  const mh = Math.max(minH, minW / aspect);

  const pw = west ? r.w - dx : r.w + dx;
  const ph = north ? r.h - dy : r.h + dy;
  let W = Math.abs(pw - r.w) / aspect >= Math.abs(ph - r.h) ? pw : ph * aspect;
  W = Math.max(mw, W);
  if (W / aspect < mh) W = mh * aspect;

  // The room between the fixed corner and the page's edges, in width.
  const roomW = west ? r.x + r.w : 1 - r.x;
  const roomH = north ? r.y + r.h : 1 - r.y;
  W = Math.max(mw, Math.min(W, roomW, roomH * aspect));
  const H = W / aspect;

  const X = west ? r.x + r.w - W : r.x;
  const Y = north ? r.y + r.h - H : r.y;
  return { ...r, x: clamp(X, 0, 1 - W), y: clamp(Y, 0, 1 - H), w: W, h: H };
}

/** Strokes moved and scaled from one box to another, every point keeping
 * its place relative to the box. */
export function rescaleStrokes(strokes: InkPoint[][], from: NormRect, to: NormRect): InkPoint[][] {
  const sx = to.w / Math.max(1e-6, from.w);
  const sy = to.h / Math.max(1e-6, from.h);
  return strokes.map((stroke) =>
    stroke.map((p) => ({ x: to.x + (p.x - from.x) * sx, y: to.y + (p.y - from.y) * sy })),
  );
}

/** A box of at least the content's size, moved back onto the page where it
 * would pass the right or bottom edge, and never larger than the page. */
export function fitBoxInPage(
  rect: PixelRect,
  contentWidth: number,
  contentHeight: number,
  pageWidth: number,
  pageHeight: number,
  minWidth = fitMinPx,
  minHeight = fitMinPx,
): PixelRect {
  let { left, top } = rect;
  let width = Math.max(minWidth, contentWidth);
  let height = Math.max(minHeight, contentHeight);
  if (left + width > pageWidth) {
    left = Math.max(0, pageWidth - width);
    width = Math.min(width, pageWidth - left);
  }
  if (top + height > pageHeight) {
    top = Math.max(0, pageHeight - height);
    height = Math.min(height, pageHeight - top);
  }
  return { left, top, width: Math.min(width, pageWidth), height: Math.min(height, pageHeight) };
}

/** The text box grown to hold its measured content; it never shrinks. */
export function growTextBox(
  rect: PixelRect,
  measure: ContentMeasure,
  pageWidth: number,
  pageHeight: number,
  minSize = fitMinPx,
): PixelRect {
  const contentHeight = Math.max(minSize, measure.scrollHeight + 4);
  const height = Math.max(rect.height, contentHeight);
  const width =
    measure.scrollWidth > measure.clientWidth + 1 ? Math.max(rect.width, measure.scrollWidth + 10) : rect.width;
  return fitBoxInPage(rect, width, height, pageWidth, pageHeight, minSize, minSize);
}

export function sameBox(a: PixelRect, b: PixelRect): boolean {
  return (
    Math.abs(a.left - b.left) < 0.5 &&
    Math.abs(a.top - b.top) < 0.5 &&
    Math.abs(a.width - b.width) < 0.5 &&
    Math.abs(a.height - b.height) < 0.5
  );
}

/** The pen width of a signature box (page fractions), as a fraction of the
 * page's shorter side. */
export function strokeWidthFor(w: number, h: number): number {
  return Math.min(0.012, Math.max(0.0018, Math.min(w, h) * 0.045));
}
