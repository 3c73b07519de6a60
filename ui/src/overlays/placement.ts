// The box a placing gesture makes for each kind: a click gives the kind's
// default size, a drag its own rectangle, and drafts too small are dropped.
// All values are pixels of the page slot (W × H).
import type { PixelRect } from "../edits/geometry";
import { defaultHeightOf } from "../edits/values";

/** Below this a redaction drag counts as a click, and any draft is dropped. */
export const redactionMinPx = 8;
/** Below this in both directions a text box, signature or image drag is a click. */
export const clickMaxPx = 24;
export const signatureMinPx = 24;

const isClick = (r: PixelRect, limit: number) => r.width < limit && r.height < limit;
const tooSmall = (r: PixelRect, limit: number) => r.width < limit || r.height < limit;

function sizedAt(r: PixelRect, width: number, height: number): PixelRect {
  return { left: r.left, top: r.top, width, height };
}

export function placeTextBox(drawn: PixelRect, W: number, H: number, size: string): PixelRect | null {
  const rect = isClick(drawn, clickMaxPx)
    ? sizedAt(drawn, Math.min(160, W - drawn.left), Math.min(defaultHeightOf(size), H - drawn.top))
    : drawn;
  return tooSmall(rect, redactionMinPx) ? null : rect;
}

export function placeRedaction(drawn: PixelRect, W: number, H: number): PixelRect | null {
  const rect = isClick(drawn, redactionMinPx)
    ? sizedAt(drawn, Math.min(120, W - drawn.left), Math.min(22, H - drawn.top))
    : drawn;
  return tooSmall(rect, redactionMinPx) ? null : rect;
}

export function placeSignature(drawn: PixelRect, W: number, H: number): PixelRect | null {
  const rect = isClick(drawn, clickMaxPx)
    ? sizedAt(drawn, Math.min(200, W - drawn.left), Math.min(80, H - drawn.top))
    : drawn;
  return tooSmall(rect, signatureMinPx) ? null : rect;
}

/** The width / height of the image to place; 4:3 without a usable size. */
export function imageAspect(image: { width: number; height: number } | null | undefined): number {
  return image && image.width > 0 && image.height > 0 ? image.width / image.height : 4 / 3;
}

/** An image box at the image's aspect r, kept on the page. */
export function placeImage(drawn: PixelRect, W: number, H: number, r: number): PixelRect | null {
  let { width, height } = drawn;
  if (isClick(drawn, clickMaxPx)) {
    const a = Math.min(220, W - drawn.left);
    const b = Math.min(160, H - drawn.top);
    if (a / r <= b) {
      width = a;
      height = a / r;
    } else {
      height = b;
      width = b * r;
    }
  } else if (width / Math.max(1, height) > r) {
    width = height * r;
  } else {
    height = width / r;
  }
  if (width < redactionMinPx || height < redactionMinPx) return null;
  const left = drawn.left + width > W ? Math.max(0, W - width) : drawn.left;
  const top = drawn.top + height > H ? Math.max(0, H - height) : drawn.top;
  return { left, top, width, height };
}
