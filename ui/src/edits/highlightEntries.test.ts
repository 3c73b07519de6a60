import { describe, expect, it } from "vitest";
import { highlightRects, makeHighlight, overlapsEnough, replaceOverlappingHighlights } from "./highlightEntries";

const r = (x: number, y: number, w: number, h: number) => ({ x, y, w, h });

describe("highlight entries", () => {
  it("keeps the rectangles of positive size and boxes them", () => {
    expect(makeHighlight("hl-1", 2, "blue", [r(0.1, 0.1, 0.2, 0.02), r(0.5, 0.5, 0, 1), r(0.1, 0.2, 0.4, 0.02)])).toEqual({
      id: "hl-1",
      pageNumber: 2,
      color: "blue",
      rects: [r(0.1, 0.1, 0.2, 0.02), r(0.1, 0.2, 0.4, 0.02)],
      x: 0.1,
      y: 0.1,
      w: 0.4,
      h: expect.closeTo(0.12, 12),
    });
    expect(makeHighlight("hl-2", 1, "blue", [r(0.1, 0.1, 0, 0.02)])).toBeNull();
  });

  it("stands for its own box without rectangles", () => {
    expect(highlightRects({ ...r(0.1, 0.1, 0.2, 0.1), rects: [] })).toEqual([r(0.1, 0.1, 0.2, 0.1)]);
    expect(highlightRects({ ...r(0.1, 0.1, 0.2, 0.1), rects: [r(0, 0, 0, 0)] })).toEqual([]);
  });

  it.each([
    ["touching edges", r(0, 0, 0.1, 0.1), r(0.1, 0, 0.1, 0.1), false],
    ["half of the smaller", r(0, 0, 0.1, 0.1), r(0.05, 0, 0.5, 0.1), true],
    ["40 % of the smaller", r(0, 0, 0.1, 0.1), r(0.06, 0, 0.5, 0.1), false],
    ["a zero-sized box", r(0, 0, 0.1, 0.1), r(0.05, 0.05, 0, 0), false],
  ])("overlap: %s", (_, a, b, expected) => {
    expect(overlapsEnough(a, b)).toBe(expected);
  });

  it("replaces the covered highlights of that page only and appends one of two overlapping new ones", () => {
    const make = (id: string, page: number, rect: ReturnType<typeof r>) => makeHighlight(id, page, "yellow", [rect])!;
    const list = [make("hl-1", 1, r(0.1, 0.1, 0.3, 0.02)), make("hl-2", 2, r(0.1, 0.1, 0.3, 0.02)), make("hl-3", 1, r(0.1, 0.5, 0.3, 0.02))];
    const fresh = [make("hl-4", 1, r(0.1, 0.1, 0.3, 0.02)), make("hl-5", 1, r(0.12, 0.1, 0.3, 0.02))];
    expect(replaceOverlappingHighlights(list, 1, [r(0.1, 0.1, 0.3, 0.02)], fresh).map((h) => h.id)).toEqual(["hl-2", "hl-3", "hl-4"]);
  });
});
