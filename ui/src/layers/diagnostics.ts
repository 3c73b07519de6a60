// What the selection diagnostics panel measures and how it reads the
// measurements.

export interface PressSample {
  hit: string;
  onSpan: boolean;
  userSelect: string;
  transforms: string[];
}

export interface DiagnosticsSample {
  layers: number;
  spans: number;
  down: PressSample | null;
  selectStart: { fired: boolean; prevented: boolean } | null;
  selectionLen: number;
  selectionPreview: string;
  rects: number;
}

/** Tag name in lower case, then "." and its first two classes. */
export function describeElement(element: Element | null): string {
  if (!element) return "none";
  const tag = element.tagName.toLowerCase();
  const classes = element.getAttribute("class");
  if (typeof classes !== "string" || classes.trim() === "") return tag;
  return `${tag}.${classes.trim().split(/\s+/).slice(0, 2).join(".")}`;
}

export function verdictOf(sample: DiagnosticsSample): string {
  if (sample.spans === 0) return "No text spans — this PDF page has no extractable text.";
  if (sample.down && !sample.down.onSpan) {
    return `Pointer hit "${sample.down.hit}", not a text span — an overlay is blocking.`;
  }
  if (sample.down && !sample.selectStart) return "selectstart never fired — user-select or transformed ancestor.";
  if (sample.selectStart?.prevented) return "selectstart was preventDefault()'d by some handler.";
  if (sample.selectionLen >= 1) return "Selection exists — if you see no blue, it's a ::selection paint issue.";
  return "Drag across text to collect a sample.";
}

/** The press sample for the element at the pointer. */
export function pressSampleOf(element: Element | null): PressSample {
  if (!element) return { hit: "none", onSpan: false, userSelect: "n/a", transforms: [] };
  const onSpan = element.closest(".textLayer span") !== null;
  const transforms: string[] = [];
  const root = element.ownerDocument.documentElement;
  for (let node: Element | null = element; node && node !== root; node = node.parentElement) {
    const transform = getComputedStyle(node).transform;
    if (transform && transform !== "none") transforms.push(`${describeElement(node)} → ${transform.slice(0, 28)}`);
  }
  const style = getComputedStyle(element) as CSSStyleDeclaration & { webkitUserSelect?: string };
  const userSelect = style.userSelect || style.webkitUserSelect || "n/a";
  return { hit: describeElement(element), onSpan, userSelect, transforms };
}
