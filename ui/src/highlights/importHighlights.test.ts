import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { PDFPageProxy } from "pdfjs-dist/legacy/build/pdf.mjs";
import type { PageEntry } from "../model/types";
import { openTestPage } from "../testing/openTestPage";
import { rotateRectCw } from "../edits/rotation";

/** The pages that positions resolve to, by source id. */
const pages = new Map<string, PDFPageProxy | { getAnnotations: () => Promise<unknown[]>; rotate: number; getViewport: PDFPageProxy["getViewport"] }>();

vi.mock("../model/registry", () => ({
  resolvePage: async (position: number, list: PageEntry[]) => {
    const entry = list[position - 1];
    const page = entry && pages.get(entry.sourceId);
    return page ? { page, entry, doc: null, cacheKey: entry.id } : null;
  },
  pageViewport: (page: PDFPageProxy, entry: PageEntry, scale: number) =>
    page.getViewport({ scale, rotation: (page.rotate + entry.rotate) % 360 }),
}));

const { highlightFromAnnotation, importHighlights, nearestPaletteId, pdfRectToNorm } = await import("./importHighlights");

const quad = (x1: number, y1: number, x2: number, y2: number) => [x1, y2, x2, y2, x1, y1, x2, y1];
const highlightDict = (color: string, quads: number[]) =>
  `<< /Type /Annot /Subtype /Highlight /Rect [0 0 612 792] ${color} /QuadPoints [${quads.join(" ")}] >>`;

let letter: PDFPageProxy;
beforeAll(async () => {
  letter = await openTestPage({ width: 612, height: 792 });
});

describe("nearestPaletteId", () => {
  it.each([
    ["255, 255, 0", [255, 255, 0], "yellow"],
    ["0.9, 0.4, 0.7", [0.9, 0.4, 0.7], "pink"],
    ["no colour", undefined, "yellow"],
    ["two components", [0, 0], "yellow"],
    ["pure blue", [0, 0, 1], "blue"],
    ["green in bytes", [0, 200, 0], "green"],
    ["one component above 1 scales all three", [2, 0.9, 0.2], "green"],
    ["pdf.js's clamped bytes of pink", new Uint8ClampedArray([230, 102, 178]), "pink"],
  ])("%s gives %s", (_, rgb, expected) => expect(nearestPaletteId(rgb)).toBe(expected));
});

describe("pdfRectToNorm", () => {
  it("measures from the top left of the page as displayed", () => {
    const norm = pdfRectToNorm([72, 692, 172, 712], letter.getViewport({ scale: 1 }))!;
    expect(norm.x).toBeCloseTo(72 / 612);
    expect(norm.y).toBeCloseTo(80 / 792);
    expect(norm.w).toBeCloseTo(100 / 612);
    expect(norm.h).toBeCloseTo(20 / 792);
  });

  it("follows the view's rotation", () => {
    const upright = pdfRectToNorm([72, 692, 172, 712], letter.getViewport({ scale: 1 }))!;
    const turned = pdfRectToNorm([72, 692, 172, 712], letter.getViewport({ scale: 1, rotation: 90 }))!;
    const expected = rotateRectCw(upright);
    for (const key of ["x", "y", "w", "h"] as const) expect(turned[key]).toBeCloseTo(expected[key]);
  });

  it("clamps to the page", () => {
    expect(pdfRectToNorm([-100, -100, 1000, 1000], letter.getViewport({ scale: 1 }))).toEqual({ x: 0, y: 0, w: 1, h: 1 });
  });

  it.each([
    ["a rectangle half a point high", [72, 700, 172, 700.5]],
    ["a missing rectangle", undefined],
  ])("gives nothing for %s", (_, rect) => {
    expect(pdfRectToNorm(rect, letter.getViewport({ scale: 1 }))).toBeNull();
  });

  it("gives nothing without a usable viewport", () => {
    expect(pdfRectToNorm([72, 692, 172, 712], null)).toBeNull();
    expect(pdfRectToNorm([72, 692, 172, 712], { width: 0, height: 792, convertToViewportPoint: (x, y) => [x, y] })).toBeNull();
  });
});

describe("highlightFromAnnotation", () => {
  const viewport = () => letter.getViewport({ scale: 1 });

  it("gives one rectangle per complete group of eight quad point numbers", () => {
    const found = highlightFromAnnotation(
      { subtype: "Highlight", color: [255, 255, 0], quadPoints: [...quad(72, 692, 172, 712), ...quad(72, 672, 122, 690), 1, 2, 3] },
      viewport(),
    )!;
    expect(found.color).toBe("yellow");
    expect(found.rects).toHaveLength(2);
    expect(found.x).toBeCloseTo(72 / 612);
    expect(found.y).toBeCloseTo(80 / 792);
    expect(found.w).toBeCloseTo(100 / 612);
    expect(found.h).toBeCloseTo(40 / 792);
  });

  it("falls back to the annotation's Rect without usable quad points", () => {
    for (const quadPoints of [undefined, [1, 2, 3], quad(72, 700, 172, 700.2)]) {
      const found = highlightFromAnnotation({ subtype: "Highlight", quadPoints, rect: [72, 692, 172, 712] }, viewport())!;
      expect(found.color).toBe("yellow");
      expect(found.rects).toHaveLength(1);
      expect(found.rects[0].y).toBeCloseTo(80 / 792);
    }
  });

  it.each([
    ["another subtype", { subtype: "Text", rect: [72, 692, 172, 712] }],
    ["no area at all", { subtype: "Highlight", rect: [72, 692, 72, 692] }],
  ])("gives nothing for %s", (_, annotation) => {
    expect(highlightFromAnnotation(annotation, viewport())).toBeNull();
  });
});

describe("importHighlights", () => {
  const entry = (sourceId: string, rotate = 0): PageEntry => ({ id: `${sourceId}-p1`, sourceId, sourcePage: 1, rotate });

  beforeEach(async () => {
    pages.clear();
    pages.set(
      "src-a",
      await openTestPage({
        annots: [
          highlightDict("/C [1 1 0]", quad(72, 692, 172, 712)),
          "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] >>",
          highlightDict("/C [0.9 0.4 0.7]", [...quad(72, 600, 300, 614), ...quad(72, 584, 200, 598)]),
        ],
      }),
    );
    pages.set("src-b", await openTestPage({ annots: [highlightDict("", quad(100, 100, 200, 120))] }));
    pages.set("src-turned", await openTestPage({ rotate: 90, annots: [highlightDict("", quad(72, 692, 172, 712))] }));
  });

  it("numbers the highlights of all pages in page order", async () => {
    const found = await importHighlights([entry("src-a"), entry("src-missing"), entry("src-b")]);
    expect(found.map((h) => [h.id, h.pageNumber, h.color, h.rects.length])).toEqual([
      ["hl-loaded-1", 1, "yellow", 1],
      ["hl-loaded-2", 1, "pink", 2],
      ["hl-loaded-3", 3, "yellow", 1],
    ]);
    expect(found[1].x).toBeCloseTo(72 / 612);
    expect(found[1].w).toBeCloseTo(228 / 612);
  });

  it("places a highlight over the same text on a page shown turned", async () => {
    const [upright] = await importHighlights([entry("src-a")]);
    const [turned] = await importHighlights([entry("src-a", 90)]);
    const [ownRotate] = await importHighlights([entry("src-turned")]);
    const expected = rotateRectCw(upright.rects[0]);
    for (const found of [turned, ownRotate]) {
      for (const key of ["x", "y", "w", "h"] as const) expect(found.rects[0][key]).toBeCloseTo(expected[key]);
    }
  });

  it("skips a page whose annotations cannot be read, and warns about one that cannot be converted", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const broken = { subtype: "Highlight", get quadPoints(): number[] { throw new Error("bad quads"); } };
    pages.set("src-fails", { rotate: 0, getViewport: letter.getViewport.bind(letter), getAnnotations: () => Promise.reject(new Error("no")) });
    pages.set("src-odd", { rotate: 0, getViewport: letter.getViewport.bind(letter), getAnnotations: async () => [broken] });
    const found = await importHighlights([entry("src-fails"), entry("src-odd"), entry("src-b")]);
    expect(found.map((h) => [h.id, h.pageNumber])).toEqual([["hl-loaded-1", 3]]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe("Skip highlight on page 2:");
    warn.mockRestore();
  });
});
