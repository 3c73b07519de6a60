// Reads the window's text selection as highlight rectangles of one page.
import type { NormRect } from "../edits/types";
import { toNormRect } from "../edits/geometry";
import type { DragBounds } from "../layers/selectionAssist";
import { completeBox, filterSelectionRects, mergeRects, type ClientBox } from "./rectMath";

export interface SelectionHighlight {
  pageNumber: number;
  rects: NormRect[];
}

function touches(range: Range, node: Node): boolean {
  try {
    return range.intersectsNode(node);
  } catch {
    return false;
  }
}

function covers(range: Range, node: Node): boolean {
  try {
    const whole = node.ownerDocument!.createRange();
    whole.selectNodeContents(node);
    return (
      range.compareBoundaryPoints(Range.START_TO_START, whole) <= 0 &&
      range.compareBoundaryPoints(Range.END_TO_END, whole) >= 0
    );
  } catch {
    return false;
  }
}

function overlapsGrown(r: ClientBox, box: ClientBox, by: number): boolean {
  return !(
    r.right <= box.left - by ||
    r.left >= box.right + by ||
    r.bottom <= box.top - by ||
    r.top >= box.bottom + by
  );
}

/** The on-screen boxes of the text layer's spans that the range selects:
 * a wholly selected span gives its own box, a partly selected one the
 * range's rectangles that fall on it. */
export function selectedSpanRects(range: Range, textLayer: Element): ClientBox[] {
  const out: ClientBox[] = [];
  const rangeRects = () => Array.from(range.getClientRects(), completeBox).filter((r) => r.width >= 2 && r.height >= 2);
  let ownRects: ClientBox[] | null = null;
  for (const span of textLayer.querySelectorAll("span")) {
    if (span.classList.contains("endOfContent") || !touches(range, span)) continue;
    const box = completeBox(span.getBoundingClientRect());
    if (box.width < 1 || box.height < 1) continue;
    if (covers(range, span)) {
      out.push(box);
      continue;
    }
    ownRects ??= rangeRects();
    for (const r of ownRects) if (overlapsGrown(r, box, 1)) out.push(r);
  }
  return out;
}

function textLayerHolds(range: Range, textLayer: Element, ancestor: Element): boolean {
  try {
    return range.intersectsNode(textLayer);
  } catch {
    return textLayer.contains(ancestor);
  }
}

/** The current selection as rectangles in fractions of its page, or null
 * when it is not inside one page's text layer or leaves nothing to mark. */
export function readSelectionHighlight(dragBounds: DragBounds | null): SelectionHighlight | null {
  const selection = window.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  const common = range.commonAncestorContainer;
  const ancestor = common.nodeType === Node.TEXT_NODE ? common.parentElement : (common as Element);
  if (!ancestor || typeof ancestor.closest !== "function") return null;

  const slot = ancestor.closest("[data-page]");
  const pageBox = slot?.querySelector(".sm-page-stack");
  if (!slot || !pageBox) return null;
  const pageNumber = Number(slot.getAttribute("data-page"));
  if (!(pageNumber > 0)) return null;

  const textLayer = pageBox.querySelector(".textLayer");
  if (!textLayer || !textLayerHolds(range, textLayer, ancestor)) return null;

  const page = pageBox.getBoundingClientRect();
  const W = page.width;
  const H = page.height;
  if (!(W > 0) || !(H > 0)) return null;

  let found: ClientBox[] = selectedSpanRects(range, textLayer);
  if (found.length === 0) found = Array.from(range.getClientRects(), completeBox);
  const kept = filterSelectionRects(found, dragBounds);

  const rects: NormRect[] = [];
  for (const r of kept) {
    const l = r.left - page.left;
    const t = r.top - page.top;
    if (l + r.width < 0 || t + r.height < 0 || l > W || t > H) continue;
    const left = Math.min(W, Math.max(0, l));
    const top = Math.min(H, Math.max(0, t));
    const right = Math.min(W, Math.max(0, l + r.width));
    const bottom = Math.min(H, Math.max(0, t + r.height));
    if (right - left < 2 || bottom - top < 2) continue;
    rects.push(toNormRect({ left, top, width: right - left, height: bottom - top }, W, H));
  }
  const merged = mergeRects(rects);
  return merged.length > 0 ? { pageNumber, rects: merged } : null;
}
