// The fallback text layer: one positioned span per text item, laid out in
// the unrotated page frame, for pages where the library's text layer fails
// or shows nothing.

export type Matrix = [number, number, number, number, number, number];

export interface TextItemLike {
  str?: unknown;
  dir?: string;
  transform?: number[];
  hasEOL?: boolean;
}

export interface RawDims {
  pageWidth: number;
  pageHeight: number;
  pageX: number;
  pageY: number;
}

/** The product of two matrices; the first is applied last. */
export function multiplyTransform(m1: readonly number[], m2: readonly number[]): Matrix {
  return [
    m1[0] * m2[0] + m1[2] * m2[1],
    m1[1] * m2[0] + m1[3] * m2[1],
    m1[0] * m2[2] + m1[2] * m2[3],
    m1[1] * m2[2] + m1[3] * m2[3],
    m1[0] * m2[4] + m1[2] * m2[5] + m1[4],
    m1[1] * m2[4] + m1[3] * m2[5] + m1[5],
  ];
}

export interface SimpleSpan {
  text: string;
  dir: string;
  left: string;
  top: string;
  fontHeight: string;
  rotate: string | null;
}

/** Where each item's span goes, or a line break ("br"), in item order. */
export function simpleLayerItems(items: readonly TextItemLike[], dims: RawDims): (SimpleSpan | "br")[] {
  const { pageWidth: W, pageHeight: H, pageX: X, pageY: Y } = dims;
  const pageToLayer: Matrix = [1, 0, 0, -1, -X, Y + H];
  const out: (SimpleSpan | "br")[] = [];
  for (const item of items) {
    if (typeof item.str !== "string" || item.str === "") {
      if (item.hasEOL) out.push("br");
      continue;
    }
    const t = multiplyTransform(pageToLayer, item.transform ?? [1, 0, 0, 1, 0, 0]);
    const angle = Math.atan2(t[1], t[0]);
    const fontHeight = Math.hypot(t[2], t[3]);
    const ascent = 0.8 * fontHeight;
    const left = angle === 0 ? t[4] : t[4] + ascent * Math.sin(angle);
    const top = angle === 0 ? t[5] - ascent : t[5] - ascent * Math.cos(angle);
    out.push({
      text: item.str,
      dir: item.dir || "ltr",
      left: `${((100 * left) / W).toFixed(3)}%`,
      top: `${((100 * top) / H).toFixed(3)}%`,
      fontHeight: `${fontHeight.toFixed(3)}px`,
      rotate: angle === 0 ? null : `${(angle * 180) / Math.PI}deg`,
    });
    if (item.hasEOL) out.push("br");
  }
  return out;
}

/** Replaces the layer's children with the simple spans; answers their number. */
export function renderSimpleTextLayer(
  layer: HTMLElement,
  textContent: { items: readonly TextItemLike[] },
  viewport: { rawDims: unknown },
): number {
  const doc = layer.ownerDocument;
  const lineBreak = () => {
    const br = doc.createElement("br");
    br.setAttribute("role", "presentation");
    return br;
  };
  let spans = 0;
  const nodes = simpleLayerItems(textContent.items, viewport.rawDims as RawDims).map((item) => {
    if (item === "br") return lineBreak();
    const span = doc.createElement("span");
    span.setAttribute("role", "presentation");
    span.textContent = item.text;
    span.dir = item.dir;
    span.style.left = item.left;
    span.style.top = item.top;
    span.style.setProperty("--font-height", item.fontHeight);
    span.style.fontFamily = "sans-serif";
    if (item.rotate !== null) span.style.setProperty("--rotate", item.rotate);
    spans += 1;
    return span;
  });
  layer.replaceChildren(...nodes);
  return spans;
}
