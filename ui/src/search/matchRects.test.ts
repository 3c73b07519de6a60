import { beforeAll, describe, expect, it } from "vitest";
import type { PDFPageProxy } from "pdfjs-dist/legacy/build/pdf.mjs";
import type { NormRect } from "../edits/types";
import { openTestPage } from "../testing/openTestPage";
import { itemRangeRect, matchRects, mergeLineRects } from "./matchRects";
import { pageTextOf } from "./normalize";
import { buildPageTextMap } from "./pageTextMap";

const dims = { pageWidth: 612, pageHeight: 792, pageX: 0, pageY: 0 };

function expectRect(actual: NormRect, expected: NormRect) {
  for (const key of ["x", "y", "w", "h"] as const) expect(actual[key], key).toBeCloseTo(expected[key], 4);
}

describe("buildPageTextMap", () => {
  it("gives the index's text and traces every character to its item", () => {
    const content = { items: [{ str: "  Hello " }, { str: "" }, { str: " big" }, { str: "  " }, { str: "World  " }] };
    const map = buildPageTextMap(content);
    expect(map.text).toBe(pageTextOf(content));
    expect(map.text).toBe("Hello big World");
    expect(map.textLower).toBe("hello big world");
    expect(map.items.map((i) => i.str)).toEqual(["  Hello ", " big", "  ", "World  "]);
    // The space after a word belongs to the item the run of spaces starts in.
    expect(map.charToItem).toEqual([0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3, 3]);
  });
});

describe("itemRangeRect", () => {
  const item = { str: "Hello", transform: [12, 0, 0, 12, 72, 700], width: 60 };

  it("boxes a run of characters from the ascent down one font height", () => {
    expectRect(itemRangeRect(item, dims, 1, 3)!, { x: 84 / 612, y: 82.4 / 792, w: 24 / 612, h: 12 / 792 });
  });

  it("clamps the range and gives an empty range a fifth of the font height", () => {
    expectRect(itemRangeRect(item, dims, 4, 9)!, { x: 120 / 612, y: 82.4 / 792, w: 12 / 612, h: 12 / 792 });
    expectRect(itemRangeRect(item, dims, 2, 2)!, { x: 96 / 612, y: 82.4 / 792, w: 2.4 / 612, h: 12 / 792 });
  });

  it("estimates the width of an item that has none", () => {
    const rect = itemRangeRect({ ...item, width: 0 }, dims, 0, 5)!;
    expect(rect.w).toBeCloseTo((12 * 2.25) / 612);
  });

  it("places the page box's origin at its top left", () => {
    const low = { ...item, transform: [12, 0, 0, 12, 72, 500] };
    const shifted = itemRangeRect(low, { pageWidth: 400, pageHeight: 600, pageX: 50, pageY: 100 }, 0, 5)!;
    expectRect(shifted, { x: 22 / 400, y: (700 - 500 - 9.6) / 600, w: 60 / 400, h: 12 / 600 });
  });

  it.each([
    // Running down the page (the corpus's turned form labels: the letters'
    // tops face right), and up it (tops face left).
    { turn: "down", transform: [0, -12, 12, 0, 300, 500], box: { x: 297.6 / 612, y: 304 / 792, w: 12 / 612, h: 24 / 792 } },
    { turn: "up", transform: [0, 12, -12, 0, 300, 500], box: { x: 290.4 / 612, y: 256 / 792, w: 12 / 612, h: 24 / 792 } },
    { turn: "upside down", transform: [-12, 0, 0, -12, 300, 500], box: { x: 264 / 612, y: 289.6 / 792, w: 24 / 612, h: 12 / 792 } },
  ])("boxes a run of characters along an item turned $turn", ({ transform, box }) => {
    expectRect(itemRangeRect({ ...item, transform }, dims, 1, 3)!, box);
  });

  it("holds the turned strip of an item at an angle", () => {
    const c = Math.SQRT1_2 * 12;
    const rect = itemRangeRect({ ...item, transform: [c, c, -c, c, 300, 500] }, dims, 0, 5)!;
    // The strip is 60 long and 12 high: its corners reach 60·cos45 + 12·cos45 across.
    expect(rect.w * 612).toBeCloseTo(72 * Math.SQRT1_2, 3);
    expect(rect.h * 792).toBeCloseTo(72 * Math.SQRT1_2, 3);
    expect((rect.x + rect.w) * 612).toBeCloseTo(300 + 60 * Math.SQRT1_2 + 0.2 * 12 * Math.SQRT1_2, 3);
  });

  it("gives nothing without a transform or a page size", () => {
    expect(itemRangeRect({ str: "x" }, dims, 0, 1)).toBeNull();
    expect(itemRangeRect(item, { ...dims, pageWidth: 0 }, 0, 1)).toBeNull();
  });
});

describe("mergeLineRects", () => {
  const r = (x: number, y: number, w: number, h: number) => ({ x, y, w, h });
  it.each([
    ["pieces of one line in any order", [r(0.3, 0.1, 0.1, 0.02), r(0.1, 0.1, 0.195, 0.02)], [r(0.1, 0.1, 0.3, 0.02)]],
    ["a gap just above 0.01", [r(0.1, 0.1, 0.1, 0.02), r(0.2101, 0.1, 0.1, 0.02)], [r(0.1, 0.1, 0.1, 0.02), r(0.2101, 0.1, 0.1, 0.02)]],
    ["the next line", [r(0.1, 0.1, 0.1, 0.02), r(0.1, 0.125, 0.1, 0.02)], [r(0.1, 0.1, 0.1, 0.02), r(0.1, 0.125, 0.1, 0.02)]],
    ["a taller piece keeps the larger height", [r(0.1, 0.1, 0.1, 0.02), r(0.2, 0.102, 0.1, 0.025)], [r(0.1, 0.1, 0.2, 0.025)]],
    ["a much taller piece stays apart", [r(0.1, 0.1, 0.1, 0.02), r(0.2, 0.1, 0.1, 0.03)], [r(0.1, 0.1, 0.1, 0.02), r(0.2, 0.1, 0.1, 0.03)]],
  ])("%s", (_, rects, expected) => {
    const merged = mergeLineRects(rects);
    expect(merged).toHaveLength(expected.length);
    merged.forEach((rect, i) => expectRect(rect, expected[i]));
  });
});

describe("matchRects", () => {
  let page: PDFPageProxy;
  beforeAll(async () => {
    // "Hello" and "World" are separate text items of one line; "again" and
    // "there" stand on the next two lines.
    page = await openTestPage({
      texts: [
        { x: 72, y: 720, size: 12, text: "Hello" },
        { x: 104, y: 720, size: 12, text: "World" },
        { x: 72, y: 700, size: 12, text: "say hello" },
        { x: 72, y: 686, size: 12, text: "again there" },
      ],
    });
  });
  const rectsFor = async (query: string, index: number, rotation = 0) =>
    matchRects(await page.getTextContent(), query, index, page.getViewport({ scale: 1, rotation }));

  it("marks a phrase across two text items of one line with one rectangle", async () => {
    const rects = await rectsFor("hello   WORLD", 0);
    expect(rects).toHaveLength(1);
    expect(rects[0].x).toBeCloseTo(72 / 612, 3);
    expect(rects[0].y).toBeCloseTo((792 - 720 - 9.6) / 792, 3);
    expect(rects[0].x + rects[0].w).toBeGreaterThan(130 / 612);
    expect(rects[0].h).toBeCloseTo(12 / 792, 3);
  });

  it("marks a phrase over two lines with one rectangle per line", async () => {
    const rects = await rectsFor("hello again", 18);
    expect(rects).toHaveLength(2);
    expect(rects[0].y).toBeCloseTo((792 - 700 - 9.6) / 792, 3);
    expect(rects[1].y).toBeCloseTo((792 - 686 - 9.6) / 792, 3);
    expect(rects[1].x).toBeCloseTo(72 / 612, 3);
  });

  it("falls back to the first occurrence when the index is stale", async () => {
    const first = await rectsFor("hello", 0);
    expect(await rectsFor("hello", 3)).toEqual(first);
    expect(await rectsFor("hello", 9999)).toEqual(first);
    expect(await rectsFor("hello", 16)).not.toEqual(first);
  });

  it("turns the rectangles with the page: top left becomes top right", async () => {
    const [upright] = await rectsFor("hello world", 0);
    const [turned] = await rectsFor("hello world", 0, 90);
    expectRect(turned, { x: 1 - upright.y - upright.h, y: upright.x, w: upright.h, h: upright.w });
    expect(turned.x).toBeGreaterThan(0.8);
    expect(turned.y).toBeLessThan(0.2);
  });

  it("marks the letters of a match that follows letters whose lower case is longer", () => {
    const content = {
      items: [
        { str: "İİ", transform: [10, 0, 0, 10, 100, 700], width: 20 },
        { str: "İzmir", transform: [10, 0, 0, 10, 130, 700], width: 50 },
        { str: "Ankara", transform: [10, 0, 0, 10, 190, 700], width: 60 },
      ],
    };
    const viewport = { rawDims: dims, rotation: 0 };
    const lower = buildPageTextMap(content).textLower;
    const [ankara] = matchRects(content, "ankara", lower.indexOf("ankara"), viewport);
    expect(ankara.x * 612).toBeCloseTo(190, 3);
    expect(ankara.w * 612).toBeCloseTo(60, 3);
    const [izmir] = matchRects(content, "İZMIR", lower.indexOf("i\u0307zmir"), viewport);
    expect(izmir.x * 612).toBeCloseTo(130, 3);
    expect(izmir.w * 612).toBeCloseTo(50, 3);
  });

  it("marks a phrase over turned items along their column, one piece per item", () => {
    // The corpus's form label: "radio button", a space item and "1" running down the page.
    const down = (str: string, y: number, width: number) => ({ str, transform: [0, -16, 16, 0, 650, y], width });
    const content = { items: [down("radio button", 442, 115.2), down(" ", 326.8, 9.6), down("1", 317.2, 9.6)] };
    const landscape = { pageWidth: 792, pageHeight: 612, pageX: 0, pageY: 0 };
    const rects = matchRects(content, "radio button 1", 0, { rawDims: landscape, rotation: 0 });
    expect(rects).toHaveLength(2);
    for (const rect of rects) {
      expect(rect.x * 792).toBeCloseTo(650 - 3.2, 3);
      expect(rect.w * 792).toBeCloseTo(16, 3);
    }
    expect(rects[0].y * 612).toBeCloseTo(612 - 442, 3);
    expect(rects[0].h * 612).toBeCloseTo(115.2, 3);
    expect((rects[1].y + rects[1].h) * 612).toBeCloseTo(612 - 317.2 + 9.6, 3);
  });

  it("gives nothing for an absent phrase, a blank query or a viewport without page box", async () => {
    expect(await rectsFor("goodbye", 0)).toEqual([]);
    expect(await rectsFor("   ", 0)).toEqual([]);
    expect(matchRects(await page.getTextContent(), "hello", 0, { rotation: 0 })).toEqual([]);
  });
});
