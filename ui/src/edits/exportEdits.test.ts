import { afterEach, describe, expect, it, vi } from "vitest";
import { noteInlineFieldNames } from "../model/inlineFieldNames";
import { collectFormValues, formValuesOfSources, toPdfEdits } from "./exportEdits";
import { emptySnapshot, type EditSnapshot } from "./types";

afterEach(() => vi.restoreAllMocks());

const edits: EditSnapshot = {
  textBoxes: [
    // A box from elsewhere than the tools, with values outside the tables.
    { id: "tb-1", text: undefined as unknown as string, pageNumber: 1, x: 0.1, y: 0.2, w: 0.3, h: 0.04, fontSize: undefined as unknown as number, size: "l", color: "ABC", background: "none" as "white" },
  ],
  highlights: [
    {
      id: "hl-1",
      pageNumber: 2,
      color: "orange",
      rects: [
        { x: 0.1, y: 0.1, w: 0.5, h: 0.02 },
        { x: 0.1, y: 0.13, w: 0.0, h: 0.02 },
        { x: 0.1, y: 0.16, w: 0.3, h: 0.02 },
      ],
      x: 0.1,
      y: 0.1,
      w: 0.5,
      h: 0.08,
    },
  ],
  redactions: [{ id: "rd-1", pageNumber: 1, x: 0.5, y: 0.5, w: 0.2, h: 0.03 }],
  signatures: [
    { id: "sg-1", strokes: [[{ x: 0.1, y: 0.1, pressure: 1 } as never, { x: 0.2, y: 0.1 }]], pageNumber: 3, x: 0, y: 0, w: 0.4, h: 0.1, strokeWidth: undefined as unknown as number },
  ],
  images: [
    { id: "im-1", pageNumber: 1, x: 0.6, y: 0.1, w: 0.2, h: 0.1, mime: "image/png", dataBase64: "iVBO", naturalWidth: 2, naturalHeight: 1 },
  ],
};

describe("the export form of the edits", () => {
  it("sends six empty lists without edits", () => {
    expect(JSON.stringify(toPdfEdits(emptySnapshot(), []))).toBe(
      '{"forms":[],"textBoxes":[],"highlights":[],"redactions":[],"signatures":[],"images":[]}',
    );
  });

  it("orders every field as the export reads them and coerces the styles", () => {
    const out = toPdfEdits(edits, [{ id: "12R", value: "x" }]);
    expect(JSON.stringify(out)).toBe(
      JSON.stringify({
        forms: [{ id: "12R", value: "x" }],
        textBoxes: [{ pageNumber: 1, x: 0.1, y: 0.2, w: 0.3, h: 0.04, text: "", fontSize: 22, color: "#aabbcc", background: "white" }],
        highlights: [
          {
            pageNumber: 2,
            x: 0.1,
            y: 0.1,
            w: 0.5,
            h: 0.02,
            color: "yellow",
            rects: [
              { x: 0.1, y: 0.1, w: 0.5, h: 0.02 },
              { x: 0.1, y: 0.16, w: 0.3, h: 0.02 },
            ],
          },
        ],
        redactions: [{ pageNumber: 1, x: 0.5, y: 0.5, w: 0.2, h: 0.03 }],
        signatures: [{ pageNumber: 3, x: 0, y: 0, w: 0.4, h: 0.1, strokeWidth: 0.003, strokes: [[{ x: 0.1, y: 0.1 }, { x: 0.2, y: 0.1 }]] }],
        images: [{ pageNumber: 1, x: 0.6, y: 0.1, w: 0.2, h: 0.1, mime: "image/png", dataBase64: "iVBO" }],
      }),
    );
  });
});

describe("form values", () => {
  it("reads the stored values in order, unwrapping their value member", () => {
    const storage = new Map<string, unknown>([
      ["12R", { value: "Ada" }],
      ["13R", { value: null }],
      ["14R", true],
      ["15R", { checked: true }],
    ]);
    expect(collectFormValues(storage)).toEqual([
      { id: "12R", value: "Ada" },
      { id: "13R", value: null },
      { id: "14R", value: true },
      { id: "15R", value: { checked: true } },
    ]);
  });

  it("falls back to the serialisable map, and to nothing", () => {
    expect(collectFormValues({ serializable: { map: new Map([["7R", { value: "on" }]]) } })).toEqual([{ id: "7R", value: "on" }]);
    expect(collectFormValues({ serializable: {} })).toEqual([]);
    expect(collectFormValues(undefined)).toEqual([]);
  });

  it("sends a field written inline by its full name, and every other field by its id", () => {
    const storage = new Map<string, unknown>([
      ["annot_p0_1", { value: "inline" }],
      ["12R", { value: "referenced" }],
      ["annot_p0_2", { value: "not shown" }],
    ]);
    noteInlineFieldNames(storage, [
      { id: "annot_p0_1", fieldName: "applicant.name" },
      { id: "12R", fieldName: "date" },
      { id: "annot_p0_3", fieldName: "" },
      { id: "annot_p0_4" },
    ]);
    expect(collectFormValues(storage)).toEqual([
      { id: "applicant.name", value: "inline" },
      { id: "12R", value: "referenced" },
      { id: "annot_p0_2", value: "not shown" },
    ]);
    // The names are those of the document whose storage it is.
    expect(collectFormValues(new Map([["annot_p0_1", { value: "x" }]]))).toEqual([{ id: "annot_p0_1", value: "x" }]);
  });

  it("keeps the values read before a failure and warns", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const failing = {
      *[Symbol.iterator]() {
        yield ["1R", { value: "a" }];
        throw new Error("storage gone");
      },
    };
    expect(collectFormValues(failing)).toEqual([{ id: "1R", value: "a" }]);
    expect(warn).toHaveBeenCalledWith("Failed to read annotation storage", expect.any(Error));
  });
});

describe("formValuesOfSources", () => {
  it("tags the values of every used source, each source once, in order of first use", () => {
    const storages: Record<string, unknown> = {
      "src-1": new Map([["12R", { value: "first" }]]),
      "src-2": new Map([["12R", { value: true }], ["13R", { value: "second" }]]),
      "src-3": new Map([["9R", { value: "unused" }]]),
    };
    expect(formValuesOfSources(["src-2", "src-1", "src-2"], (id) => storages[id])).toEqual([
      { id: "12R", value: true, sourceId: "src-2" },
      { id: "13R", value: "second", sourceId: "src-2" },
      { id: "12R", value: "first", sourceId: "src-1" },
    ]);
  });

  it("gives nothing for no pages or a source whose document is gone", () => {
    expect(formValuesOfSources([], () => new Map([["7R", { value: "x" }]]))).toEqual([]);
    expect(formValuesOfSources(["gone", "src-1"], (id) => (id === "src-1" ? new Map([["7R", "y"]]) : undefined))).toEqual([
      { id: "7R", value: "y", sourceId: "src-1" },
    ]);
  });
});
