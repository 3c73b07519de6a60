// The text layer lies above the form layer and takes the pointer over the
// whole page, so that text can be selected from anywhere. Over each form
// field it is cut open: a clip path with one hole per field lets presses
// there reach the field (clipped-out parts of an element are not hit), while
// the text around the fields stays selectable.

/** A rectangle in fractions of the unrotated page box, origin top left. */
export interface FieldHole {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const fieldSectionSelector = ".textWidgetAnnotation, .choiceWidgetAnnotation, .buttonWidgetAnnotation";

interface AnnotationLike {
  id?: unknown;
  rect?: unknown;
}

interface PageView {
  pageX: number;
  pageY: number;
  pageWidth: number;
  pageHeight: number;
}

/** The holes of the rendered field sections, from their annotations' page
 * rectangles (PDF space, y up). */
export function fieldHolesOf(sectionIds: readonly string[], annotations: readonly AnnotationLike[], dims: PageView): FieldHole[] {
  const rects = new Map<string, number[]>();
  for (const annotation of annotations) {
    if (typeof annotation.id === "string" && Array.isArray(annotation.rect)) rects.set(annotation.id, annotation.rect);
  }
  const holes: FieldHole[] = [];
  for (const id of sectionIds) {
    const rect = rects.get(id);
    if (!rect || rect.length < 4 || !(dims.pageWidth > 0) || !(dims.pageHeight > 0)) continue;
    const [x1, y1, x2, y2] = rect;
    const top = dims.pageY + dims.pageHeight;
    holes.push({
      left: (Math.min(x1, x2) - dims.pageX) / dims.pageWidth,
      right: (Math.max(x1, x2) - dims.pageX) / dims.pageWidth,
      top: (top - Math.max(y1, y2)) / dims.pageHeight,
      bottom: (top - Math.min(y1, y2)) / dims.pageHeight,
    });
  }
  return holes;
}

const percent = (fraction: number) => `${(fraction * 100).toFixed(4)}%`;

/** A clip path covering the whole box except the holes (even-odd rule, each
 * hole reached from the corner and left again the same way), or null. */
export function fieldHolesClipPath(holes: readonly FieldHole[]): string | null {
  if (holes.length === 0) return null;
  const points = ["0% 0%", "100% 0%", "100% 100%", "0% 100%", "0% 0%"];
  for (const { left, top, right, bottom } of holes) {
    const [l, t, r, b] = [left, top, right, bottom].map(percent);
    points.push(`${l} ${t}`, `${r} ${t}`, `${r} ${b}`, `${l} ${b}`, `${l} ${t}`, "0% 0%");
  }
  return `polygon(evenodd, ${points.join(", ")})`;
}

/** Holes per form layer, set by the form layer after each render. */
const holesByLayer = new WeakMap<Element, FieldHole[]>();

export function setFieldHoles(formLayer: Element, holes: FieldHole[]): void {
  holesByLayer.set(formLayer, holes);
  applyFieldHoles(formLayer.closest(".sm-page-stack"));
}

/** Cuts the page's text layer open over the fields of its form layer. */
export function applyFieldHoles(pageBox: Element | null): void {
  const textLayer = pageBox?.querySelector<HTMLElement>(":scope > .textLayer");
  if (!textLayer) return;
  const formLayer = pageBox!.querySelector(":scope > .annotationLayer");
  const clip = fieldHolesClipPath((formLayer && holesByLayer.get(formLayer)) ?? []);
  if (clip === null) textLayer.style.removeProperty("clip-path");
  else textLayer.style.clipPath = clip;
}
