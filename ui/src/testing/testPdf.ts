// Small PDF files made in memory for tests: pages of single-line text items
// in Helvetica and black squares, with optional rotation and annotations.

export interface TestText {
  /** Baseline start in PDF user space. */
  x: number;
  y: number;
  size: number;
  text: string;
  /** The turning part [a b c d] of the text matrix (upright by default). */
  turn?: [number, number, number, number];
}

export interface TestPage {
  width?: number;
  height?: number;
  /** The page's own /Rotate. */
  rotate?: number;
  /** Each text is a text item of its own. */
  texts?: TestText[];
  /** Annotation dictionaries, written as given. */
  annots?: string[];
  /** Black filled rectangles, drawn before the texts. */
  fills?: { x: number; y: number; width: number; height: number }[];
}

// Letters beyond WinAnsi that tests use, with the codes the font's encoding
// gives them.
const extraLetters: Record<string, { code: number; glyph: string }> = {
  "İ": { code: 0o200, glyph: "Idotaccent" },
};
const fontEncoding = `<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [${Object.values(extraLetters)
  .map(({ code, glyph }) => `${code} /${glyph}`)
  .join(" ")}] >>`;

const escapePdf = (text: string) =>
  text.replace(/[\\()]|[^\x00-\x7f]/g, (c) => {
    const extra = extraLetters[c];
    if (extra) return `\\${extra.code.toString(8)}`;
    if (c.charCodeAt(0) > 0x7f) throw new Error(`no code for ${JSON.stringify(c)} in the test font`);
    return `\\${c}`;
  });

export function makeTestPdf(pages: TestPage | TestPage[]): Uint8Array {
  const list = Array.isArray(pages) ? pages : [pages];
  const objects: string[] = ["<< /Type /Catalog /Pages 2 0 R >>", "", `<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding ${fontEncoding} >>`];
  const kids: string[] = [];
  for (const { width = 612, height = 792, rotate = 0, texts = [], annots = [], fills = [] } of list) {
    const pageNumber = objects.length + 1;
    const contentNumber = pageNumber + 1;
    const annotRefs = annots.map((_, i) => `${contentNumber + 1 + i} 0 R`).join(" ");
    const content = [
      ...fills.map((f) => `0 g ${f.x} ${f.y} ${f.width} ${f.height} re f`),
      ...texts.map((t) => `BT /F1 ${t.size} Tf ${(t.turn ?? [1, 0, 0, 1]).join(" ")} ${t.x} ${t.y} Tm (${escapePdf(t.text)}) Tj ET`),
    ].join("\n");
    kids.push(`${pageNumber} 0 R`);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Rotate ${rotate} ` +
        `/Resources << /Font << /F1 3 0 R >> >> /Contents ${contentNumber} 0 R /Annots [${annotRefs}] >>`,
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
      ...annots,
    );
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(" ")}] /Count ${kids.length} >>`;
  return makePdfFile(objects);
}

/** A file of the objects' bodies, numbered from 1, the first the catalog. */
export function makePdfFile(objects: string[]): Uint8Array {
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(out);
}
