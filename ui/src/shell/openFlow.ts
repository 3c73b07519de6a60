// The pieces of opening and adding PDF files: reading the chosen files into
// sources and building their page entries.
import { invokeCommand, type OpenDialogOptions } from "../bridge";
import { makePageEntries } from "../model/pageList";
import { documentFor } from "../model/registry";
import type { PageEntry, PdfSource } from "../model/types";

export const pdfDialogOptions: OpenDialogOptions = {
  multiple: true,
  filters: [{ name: "PDF Files", extensions: ["pdf"] }],
};

let sourceCounter = 0;

/** "src-" and a counter that is never reset while the page lives. */
export function nextSourceId(): string {
  sourceCounter += 1;
  return `src-${sourceCounter}`;
}

/** The last piece of a path, or "document.pdf" when it is empty. */
export function fileNameOf(path: string): string {
  const pieces = String(path).split(/[\\/]/);
  return pieces[pieces.length - 1] || "document.pdf";
}

/** The dialog's answer as a list of paths (empty when cancelled). */
export function pathsOf(answer: string | string[] | null): string[] {
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}

function asBytes(answer: unknown): Uint8Array {
  return answer instanceof Uint8Array ? answer : new Uint8Array(answer as ArrayBuffer | number[]);
}

/** Reads every path at once; fails with the first failure, adding nothing. */
export async function readSources(paths: string[]): Promise<PdfSource[]> {
  const answers = await Promise.all(paths.map((path) => invokeCommand("read_pdf_file", { path: String(path) })));
  return answers.map((answer, i) => ({
    id: nextSourceId(),
    name: fileNameOf(paths[i]),
    path: String(paths[i]),
    data: asBytes(answer),
  }));
}

/** The entries of every source in order, from its opened document. */
export function entriesOfSources(sources: PdfSource[]): PageEntry[] {
  return sources.flatMap((source) => makePageEntries(source.id, documentFor(source.id)?.numPages ?? 0));
}

/** The display name of a set of documents. */
export function documentSetName(count: number): string {
  return `${count} documents.pdf`;
}
