// Small PDF files made for a test, and reading an exported file back with
// qpdf.
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface FixturePage {
  width: number;
  height: number;
  label: string;
}

/** A PDF whose pages have the given sizes and show their label. */
export function makePdf(pages: FixturePage[]): Buffer {
  const objects: string[] = [];
  const kids = pages.map((_, i) => `${4 + i * 2} 0 R`).join(" ");
  objects.push("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`);
  objects.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pages.forEach((page, i) => {
    const content = `BT /F1 24 Tf 36 ${page.height / 2} Td (${page.label}) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${page.width} ${page.height}] ` +
        `/Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + i * 2} 0 R >>`,
    );
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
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
  return Buffer.from(out, "latin1");
}

export function fixtureDir(): string {
  return mkdtempSync(join(tmpdir(), "sheafmill-e2e-"));
}

/** Writes a PDF of `count` pages, each with a width of its own
 * (widthBase + page number), and answers its path. */
export function writePdf(dir: string, name: string, count: number, widthBase: number): string {
  const pages = Array.from({ length: count }, (_, i) => ({
    width: widthBase + i + 1,
    height: 800,
    label: `${name} page ${i + 1}`,
  }));
  const path = join(dir, name);
  writeFileSync(path, makePdf(pages));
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
