// The pieces of the export: the suggested file name and the arguments of
// export_document.
import type { SaveDialogOptions } from "../bridge";
import type { PdfEdits } from "../edits/types";
import type { PageEntry, PdfSource } from "../model/types";

/** The document's name less one trailing ".pdf" (any case), followed by
 * "-edited.pdf". */
export function suggestedExportName(documentName: string): string {
  const base = (documentName || "document").replace(/\.pdf$/i, "");
  return `${base}-edited.pdf`;
}

export function exportDialogOptions(documentName: string): SaveDialogOptions {
  return {
    defaultPath: suggestedExportName(documentName),
    filters: [{ name: "PDF Files", extensions: ["pdf"] }],
  };
}

export interface ExportArguments {
  sources: { id: string; path: string }[];
  pages: { sourceId: string; sourcePage: number; rotate: number }[];
  edits: PdfEdits;
  outputPath: string;
  [key: string]: unknown;
}

/** Every source (also those only cut pages use) and every page of the list. */
export function exportArguments(
  sources: PdfSource[],
  pageList: PageEntry[],
  edits: PdfEdits,
  outputPath: string,
): ExportArguments {
  return {
    sources: sources.map((s) => ({ id: s.id, path: s.path })),
    pages: pageList.map((e) => ({ sourceId: e.sourceId, sourcePage: e.sourcePage, rotate: e.rotate || 0 })),
    edits,
    outputPath: String(outputPath),
  };
}
