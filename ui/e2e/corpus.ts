// Documents made for a test from the shared sample PDFs, which a user's
// machine may not have: callers skip when they are missing.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { projectRoot } from "./harness";

export const corpusDir = join(projectRoot, "..", "shared", "corpus");

export function corpusFile(name: string): string | null {
  const path = join(corpusDir, name);
  return existsSync(path) ? path : null;
}

/** The paper of the sample set repeated until the document has 14 × times
 * pages. */
export function writeRepeatedPaper(dir: string, times: number): string | null {
  const paper = corpusFile("tracemonkey.pdf");
  if (!paper) return null;
  const path = join(dir, `paper-x${times}.pdf`);
  execFileSync("qpdf", ["--empty", "--pages", ...Array.from({ length: times }, () => paper), "--", path]);
  return path;
}

/** The one-page sample form followed by the first pages of the paper, so
 * that the form's page can be scrolled away from; null without samples. */
export function writeFormWithPages(dir: string, extraPages: number): string | null {
  const form = corpusFile("file_pdfjs_form.pdf");
  const paper = corpusFile("tracemonkey.pdf");
  if (!form || !paper) return null;
  const path = join(dir, "form-and-paper.pdf");
  execFileSync("qpdf", [form, "--pages", ".", paper, `1-${extraPages}`, "--", path]);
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
