// Documents made for a test from the shared sample PDFs, which a user's
// machine may not have: callers skip when they are missing.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { harnessPath, projectRoot } from "./harness";

export const corpusDir = join(projectRoot, "..", "shared", "corpus");

export function corpusFile(name: string): string | null {
  const path = join(corpusDir, name);
  return existsSync(path) ? path : null;
}

interface SourcePages {
  path: string;
  pages: number[];
}

/** Exports the given pages of each source, in order, into one file with the
 * command harness; throws with the harness's answers when it fails. */
function exportPages(sources: SourcePages[], outputPath: string): void {
  const requests = [
    ...sources.map((s) => ({ cmd: "read_pdf_file", args: { path: s.path } })),
    {
      cmd: "export_document",
      args: {
        sources: sources.map((s, i) => ({ id: `s${i + 1}`, path: s.path })),
        pages: sources.flatMap((s, i) => s.pages.map((sourcePage) => ({ sourceId: `s${i + 1}`, sourcePage }))),
        edits: {},
        outputPath,
      },
    },
  ];
  const input = requests.map((r) => JSON.stringify(r) + "\n").join("");
  const answers = execFileSync(harnessPath, { input }).toString();
  const lines = answers.trim().split("\n");
  const ok = lines.length === requests.length && lines.every((line) => JSON.parse(line).ok === true);
  if (!ok) throw new Error(`the harness could not write ${outputPath}: ${answers}`);
}

function pageCount(path: string): number {
  return Number(execFileSync("qpdf", ["--show-npages", path]).toString());
}

function firstPages(count: number): number[] {
  return Array.from({ length: count }, (_, i) => i + 1);
}

/** The paper of the sample set repeated until the document has 14 × times
 * pages. */
export function writeRepeatedPaper(dir: string, times: number): string | null {
  const paper = corpusFile("tracemonkey.pdf");
  if (!paper) return null;
  const path = join(dir, `paper-x${times}.pdf`);
  const pages = firstPages(pageCount(paper));
  exportPages(Array.from({ length: times }, () => ({ path: paper, pages })), path);
  return path;
}

/** The one-page sample form followed by the first pages of the paper, so
 * that the form's page can be scrolled away from; null without samples. */
export function writeFormWithPages(dir: string, extraPages: number): string | null {
  const form = corpusFile("file_pdfjs_form.pdf");
  const paper = corpusFile("tracemonkey.pdf");
  if (!form || !paper) return null;
  const path = join(dir, "form-and-paper.pdf");
  exportPages([{ path: form, pages: firstPages(pageCount(form)) }, { path: paper, pages: firstPages(extraPages) }], path);
  return path;
}

/** The exported value of each form field, by its full name; text strings
 * without the "u:" mark of qpdf's JSON. */
export function readFormValues(path: string): Record<string, unknown> {
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", "--json-key=acroform", path]).toString());
  const fields = json.acroform.fields as { fullname: string; value: unknown }[];
  const plain = (value: unknown) => (typeof value === "string" && value.startsWith("u:") ? value.slice(2) : value);
  return Object.fromEntries(fields.map((field) => [field.fullname, plain(field.value)]));
}
