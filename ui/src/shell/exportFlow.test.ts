import { describe, expect, it } from "vitest";
import { emptyEdits } from "../edits/types";
import { exportArguments, exportDialogOptions, suggestedExportName } from "./exportFlow";

describe("suggestedExportName", () => {
  it.each([
    ["a.PDF", "a-edited.pdf"],
    ["report.pdf", "report-edited.pdf"],
    ["3 documents.pdf", "3 documents-edited.pdf"],
    ["notes", "notes-edited.pdf"],
    ["x.pdf.pdf", "x.pdf-edited.pdf"],
    ["archive.pdfx", "archive.pdfx-edited.pdf"],
    ["", "document-edited.pdf"],
  ])("%s suggests %s", (name, suggestion) => {
    expect(suggestedExportName(name)).toBe(suggestion);
    expect(exportDialogOptions(name)).toEqual({
      defaultPath: suggestion,
      filters: [{ name: "PDF Files", extensions: ["pdf"] }],
    });
  });
});

describe("exportArguments", () => {
  it("sends every source by id and path, and every listed page with its rotation", () => {
    const sources = [
      { id: "src-1", name: "a.pdf", path: "/d/a.pdf", data: new Uint8Array() },
      { id: "src-2", name: "b.pdf", path: "/d/b.pdf", data: new Uint8Array() },
    ];
    const pages = [
      { id: "src-2-p1", sourceId: "src-2", sourcePage: 1, rotate: 90 },
      { id: "src-1-p3", sourceId: "src-1", sourcePage: 3, rotate: undefined as unknown as number },
    ];
    expect(exportArguments(sources, pages, emptyEdits(), "/out/x.pdf")).toEqual({
      sources: [
        { id: "src-1", path: "/d/a.pdf" },
        { id: "src-2", path: "/d/b.pdf" },
      ],
      pages: [
        { sourceId: "src-2", sourcePage: 1, rotate: 90 },
        { sourceId: "src-1", sourcePage: 3, rotate: 0 },
      ],
      edits: { forms: [], textBoxes: [], highlights: [], redactions: [], signatures: [], images: [] },
      outputPath: "/out/x.pdf",
    });
  });
});
