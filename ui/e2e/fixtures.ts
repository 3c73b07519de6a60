// Small PDF files made for a test, and reading an exported file back with
// qpdf.
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { makePdfFile, makeTestPdf } from "../src/testing/testPdf";

export function fixtureDir(): string {
  return mkdtempSync(join(tmpdir(), "sheafmill-e2e-"));
}

/** Writes a PDF of `count` pages, each with a width of its own
 * (widthBase + page number), and answers its path. */
export function writePdf(dir: string, name: string, count: number, widthBase: number): string {
  const pages = Array.from({ length: count }, (_, i) => ({
    width: widthBase + i + 1,
    height: 800,
    texts: [{ x: 36, y: 400, size: 24, text: `${name} page ${i + 1}` }],
  }));
  const path = join(dir, name);
  writeFileSync(path, makeTestPdf(pages));
  return path;
}

/** Encrypts a PDF with a user password, which pdf.js cannot open without. */
export function writeEncryptedPdf(dir: string, name: string): string {
  const plain = writePdf(dir, `plain-${name}`, 1, 400);
  const path = join(dir, name);
  execFileSync("qpdf", ["--encrypt", "secret", "owner", "256", "--", plain, path]);
  return path;
}

export interface ExportedPage {
  width: number;
  rotate: number;
}

type PdfDict = Record<string, unknown>;

/** The pages of a PDF in order, with their media box width and rotation
 * (inherited values followed up the page tree). */
export function readExportedPages(path: string): ExportedPage[] {
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", "--json-key=pages", "--json-key=qpdf", path]).toString());
  const objects = json.qpdf[1] as Record<string, { value?: PdfDict }>;
  const dict = (ref: string): PdfDict => objects[`obj:${ref}`]?.value ?? {};
  const inherited = (ref: string, key: string): unknown => {
    for (let node: string | undefined = ref; node; node = dict(node)["/Parent"] as string | undefined) {
      if (dict(node)[key] !== undefined) return dict(node)[key];
    }
    return undefined;
  };
  return (json.pages as { object: string }[]).map(({ object }) => {
    const box = inherited(object, "/MediaBox") as number[];
    return { width: box[2] - box[0], rotate: Number(inherited(object, "/Rotate") ?? 0) };
  });
}

/** A one-page form as form libraries write it: a text field written inline
 * in the form's field list and again, as an inline copy, in the page's
 * annotations, beside a field of its own object. */
export function writeInlineFieldForm(dir: string, name: string): string {
  const widget = (rect: string) => `/Type /Annot /Subtype /Widget /F 4 /Rect [${rect}] /DA (/Helv 14 Tf 0 g)`;
  const inline = `<< /FT /Tx /T (applicant) ${widget("72 680 400 710")} >>`;
  const objects = [
    `<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [${inline} 5 0 R] /DR << /Font << /Helv 4 0 R >> >> >> >>`,
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [${inline} 5 0 R] >>`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    `<< /FT /Tx /T (referenced) /P 3 0 R ${widget("72 600 400 630")} >>`,
  ];
  const path = join(dir, name);
  writeFileSync(path, makePdfFile(objects));
  return path;
}

/** A one-page form with a drop-down choice field 10 pt high, as word
 * processors write their forms: auto-sized text, no appearance stream. */
export function writeLowComboForm(dir: string, name: string): string {
  const combo =
    "<< /FT /Ch /Ff 131072 /T (dose) /Opt [(Once daily) (Twice daily) (At night)] /V () " +
    "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R /Rect [72 690 252 700] /DA (/Helv 0 Tf 0 g) /MK << /BG [1 1 1] >> >>";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 4 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Annots [5 0 R] >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    combo,
  ];
  const path = join(dir, name);
  writeFileSync(path, makePdfFile(objects));
  return path;
}
