// Document-wide help for selecting page text with the mouse: a drag over a
// text layer starts and ends its selection in the text span nearest to the
// pointer, also where the pointer is between spans, and the bounds of the
// last drag are kept for the highlight tool.
import { nearestSpanIndex, offsetForX, type Box } from "./nearestSpan";

/** A position in the document's text. */
export interface Caret {
  node: Node;
  offset: number;
}

interface SelectionDrag {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  startCaret: Caret | null;
}

/** Client coordinates of the box spanned by a drag's press and release,
 * grown by 4 px on every side. */
export interface DragBounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const dragThresholdPx = 4;

let drag: SelectionDrag | null = null;
let lastDragBounds: DragBounds | null = null;
let pendingFrame: number | null = null;
let installed = false;

export function getLastDragBounds(): DragBounds | null {
  return lastDragBounds ? { ...lastDragBounds } : null;
}

/** The bounds a drag leaves, or null when press and release are closer than
 * the drag threshold (a click). */
export function dragBoundsOf(x0: number, y0: number, xu: number, yu: number): DragBounds | null {
  if (Math.hypot(xu - x0, yu - y0) < dragThresholdPx) return null;
  return {
    left: Math.min(x0, xu) - 4,
    top: Math.min(y0, yu) - 4,
    right: Math.max(x0, xu) + 4,
    bottom: Math.max(y0, yu) + 4,
  };
}

function elementOf(node: Node | null | undefined): Element | null {
  if (!node) return null;
  return node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement;
}

function textLayerOf(node: Node | null | undefined): Element | null {
  return elementOf(node)?.closest(".textLayer") ?? null;
}

function isTextSpan(element: Element | null): element is HTMLElement {
  return (
    element !== null &&
    element.tagName === "SPAN" &&
    element.closest(".textLayer") !== null &&
    !element.classList.contains("endOfContent")
  );
}

/** The text span a caret lies on: the span itself or the span around its
 * text node. */
function spanOfCaret(caret: Caret | null): HTMLElement | null {
  if (!caret) return null;
  const { node } = caret;
  if (node.nodeType === Node.ELEMENT_NODE) return isTextSpan(node as Element) ? (node as HTMLElement) : null;
  const parent = node.parentElement;
  return node.nodeType === Node.TEXT_NODE && isTextSpan(parent) ? parent : null;
}

type CaretDocument = Document & {
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
  caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
};

export function caretFromPoint(x: number, y: number): Caret | null {
  const doc = document as CaretDocument;
  if (typeof doc.caretRangeFromPoint === "function") {
    const range = doc.caretRangeFromPoint(x, y);
    return range ? { node: range.startContainer, offset: range.startOffset } : null;
  }
  if (typeof doc.caretPositionFromPoint === "function") {
    const position = doc.caretPositionFromPoint(x, y);
    return position ? { node: position.offsetNode, offset: position.offset } : null;
  }
  return null;
}

function textNodeOf(span: Element): Text | null {
  const first = span.firstChild;
  return first !== null && first.nodeType === Node.TEXT_NODE && (first as Text).data !== "" ? (first as Text) : null;
}

function hasArea(box: DOMRect): boolean {
  return box.width > 0 && box.height > 0;
}

/** A caret inside the span for the point: at the span's edge for a point
 * beside it, else where the browser puts it at the point brought into the
 * span, else an offset in proportion to x. */
export function caretInSpan(span: Element, x: number, y: number): Caret | null {
  const text = textNodeOf(span);
  const box = span.getBoundingClientRect();
  if (!text || !hasArea(box)) return null;
  // Beside the span the caret goes to its near edge: brought inside, the
  // point could fall on the first half of a narrow last letter.
  if (x <= box.left) return { node: text, offset: 0 };
  if (x >= box.right) return { node: text, offset: text.data.length };
  const dx = Math.min(2, box.width / 2);
  const dy = Math.min(2, box.height / 2);
  const cx = Math.min(box.right - dx, Math.max(box.left + dx, x));
  const cy = Math.min(box.bottom - dy, Math.max(box.top + dy, y));
  const direct = caretFromPoint(cx, cy);
  const directSpan = spanOfCaret(direct);
  if (direct && directSpan && (directSpan === span || span.contains(directSpan))) return direct;
  return { node: text, offset: offsetForX(x, box.left, box.width, text.data.length) };
}

/** The caret for a point over a text layer: the browser's own when it lies
 * on a span close to the point, else one in the nearest span. */
export function caretNearPoint(x: number, y: number, hint: Node | null): Caret | null {
  const caret = caretFromPoint(x, y);
  const layer = textLayerOf(hint) ?? textLayerOf(caret?.node) ?? textLayerOf(document.elementFromPoint(x, y));
  if (!layer) return null;

  const span = spanOfCaret(caret);
  if (caret && span) {
    const box = span.getBoundingClientRect();
    const grow = 0.4 * box.height;
    if (x >= box.left - 20 && x <= box.right + 20 && y >= box.top - grow && y <= box.bottom + grow) return caret;
  }

  const spans: Element[] = [];
  const boxes: Box[] = [];
  for (const candidate of layer.querySelectorAll("span")) {
    if (!isTextSpan(candidate) || !textNodeOf(candidate)) continue;
    const box = candidate.getBoundingClientRect();
    if (!hasArea(box)) continue;
    spans.push(candidate);
    boxes.push({ left: box.left, top: box.top, right: box.right, bottom: box.bottom });
  }
  const index = nearestSpanIndex(boxes, x, y);
  return index < 0 ? null : caretInSpan(spans[index], x, y);
}

function selectBetween(from: Caret, to: Caret): void {
  try {
    document.getSelection()?.setBaseAndExtent(from.node, from.offset, to.node, to.offset);
  } catch {
    // The browser refused this selection; keep what it has.
  }
}

function extendSelection(start: Caret, x: number, y: number): void {
  const caret = caretNearPoint(x, y, start.node);
  if (caret && textLayerOf(caret.node)) selectBetween(start, caret);
}

function onPointerDown(event: PointerEvent): void {
  drag = null;
  lastDragBounds = null;
  if (event.button !== 0) return;
  const target = event.target instanceof Element ? event.target : null;
  if (!target?.closest(".textLayer")) return;
  const startCaret = caretNearPoint(event.clientX, event.clientY, target);
  drag = { x0: event.clientX, y0: event.clientY, x1: event.clientX, y1: event.clientY, startCaret };
  if (startCaret) selectBetween(startCaret, startCaret);
}

function onPointerMove(event: PointerEvent): void {
  if (!drag) return;
  drag.x1 = event.clientX;
  drag.y1 = event.clientY;
  if (!drag.startCaret || pendingFrame !== null) return;
  pendingFrame = requestAnimationFrame(() => {
    pendingFrame = null;
    if (drag?.startCaret) extendSelection(drag.startCaret, drag.x1, drag.y1);
  });
}

function onPointerUp(event: PointerEvent): void {
  const ended = drag;
  drag = null;
  if (!ended) return;
  const bounds = dragBoundsOf(ended.x0, ended.y0, event.clientX, event.clientY);
  if (!bounds) return;
  lastDragBounds = bounds;
  if (spanOfCaret(ended.startCaret)) extendSelection(ended.startCaret!, event.clientX, event.clientY);
}

/** Installs the document listeners once, before the page first renders. */
export function installSelectionAssist(): void {
  if (installed) return;
  installed = true;
  document.addEventListener("pointerdown", onPointerDown, true);
  document.addEventListener("pointermove", onPointerMove, true);
  document.addEventListener("pointerup", onPointerUp, true);
}
