import { describe, expect, it } from "vitest";
import { canMergeRects, filterSelectionRects, median, mergeRects, type ClientRectLike } from "./rectMath";

const r = (x: number, y: number, w: number, h: number) => ({ x, y, w, h });

describe("canMergeRects", () => {
  it.each([
    ["two words of a line, gap below 0.45 of the height", r(0.1, 0.2, 0.1, 0.02), r(0.208, 0.2, 0.1, 0.02), true],
    ["two words of a line, gap above 0.45 of the height", r(0.1, 0.2, 0.1, 0.02), r(0.21, 0.2, 0.1, 0.02), false],
    ["the taller piece sets the allowed gap", r(0.1, 0.2, 0.1, 0.02), r(0.212, 0.195, 0.1, 0.03), true],
    ["touching pieces of one line", r(0.1, 0.2, 0.1, 0.02), r(0.2, 0.201, 0.1, 0.02), true],
    ["the next line down, stacked without a gap", r(0.1, 0.2, 0.5, 0.02), r(0.1, 0.22, 0.5, 0.02), false],
    ["centres apart by just under 0.6 of the smaller height", r(0.1, 0.2, 0.1, 0.02), r(0.2, 0.2119, 0.1, 0.02), true],
    ["centres apart by just over 0.6 of the smaller height", r(0.1, 0.2, 0.1, 0.02), r(0.2, 0.2121, 0.1, 0.02), false],
    ["off the line but covering 35 % of the smaller piece", r(0.1, 0.2, 0.1, 0.02), r(0.1, 0.1875, 0.1, 0.02), true],
    ["off the line and covering less than 35 %", r(0.1, 0.2, 0.1, 0.02), r(0.1, 0.1865, 0.1, 0.02), false],
    ["a piece without height is never on a line", r(0.1, 0.2, 0.1, 0), r(0.2, 0.2, 0.1, 0.02), false],
  ])("%s", (_, a, b, expected) => {
    expect(canMergeRects(a, b)).toBe(expected);
    expect(canMergeRects(b, a)).toBe(expected);
  });
});

describe("mergeRects", () => {
  it("gives one rectangle per line for three lines of running text", () => {
    const line = (y: number) => [r(0.1, y, 0.08, 0.015), r(0.185, y, 0.12, 0.015), r(0.31, y, 0.2, 0.015)];
    const merged = mergeRects([...line(0.3), ...line(0.318), ...line(0.336)]);
    expect(merged).toHaveLength(3);
    for (const [i, y] of [0.3, 0.318, 0.336].entries()) {
      expect(merged[i].x).toBeCloseTo(0.1);
      expect(merged[i].y).toBeCloseTo(y);
      expect(merged[i].w).toBeCloseTo(0.41);
      expect(merged[i].h).toBeCloseTo(0.015);
    }
  });

  it("starts over after each merge, so a later piece can bridge two earlier ones", () => {
    const merged = mergeRects([r(0.1, 0.2, 0.1, 0.02), r(0.3, 0.2, 0.1, 0.02), r(0.19, 0.2, 0.12, 0.02)]);
    expect(merged).toHaveLength(1);
    expect(merged[0].x).toBeCloseTo(0.1);
    expect(merged[0].w).toBeCloseTo(0.3);
  });

  it("drops pieces without area and copies the rest", () => {
    const piece = r(0.1, 0.2, 0.1, 0.02);
    const merged = mergeRects([r(0.5, 0.5, 0, 0.02), piece, r(0.5, 0.5, 0.1, 0)]);
    expect(merged).toEqual([piece]);
    expect(merged[0]).not.toBe(piece);
  });
});

describe("median", () => {
  it.each([
    [[], 0],
    [[5], 5],
    [[9, 1, 5], 5],
    [[4, 1, 3, 2], 2.5],
  ])("of %j is %d", (values, expected) => expect(median(values)).toBe(expected));
});

describe("filterSelectionRects", () => {
  // Client rectangles of text 14 px high; words without right and bottom.
  const word = (left: number, top: number, width = 40, height = 14): ClientRectLike => ({ left, top, width, height });
  const lefts = (boxes: { left: number }[]) => boxes.map((b) => b.left);

  it("completes the boxes and drops the specks", () => {
    const kept = filterSelectionRects([word(100, 100), word(150, 100, 1.5, 14), word(200, 100, 30, 1)], null);
    expect(kept).toEqual([{ left: 100, top: 100, width: 40, height: 14, right: 140, bottom: 114 }]);
  });

  it.each([
    ["a block taller than 2.8 lines", word(10, 80, 300, 60)],
    ["a caret bar", word(10, 100, 3, 14)],
    ["an upright sliver", word(10, 100, 4.5, 12)],
  ])("drops %s", (_, noise) => {
    expect(lefts(filterSelectionRects([word(100, 100), word(150, 100), word(200, 100), noise], null))).toEqual([
      100, 150, 200,
    ]);
  });

  it("answers nothing when only noise is left", () => {
    expect(filterSelectionRects([word(10, 100, 3, 14)], null)).toEqual([]);
    expect(filterSelectionRects([], null)).toEqual([]);
  });

  const threeLines = [word(100, 100), word(150, 100), word(100, 120), word(150, 120), word(100, 140)];

  it("keeps, for a drag along one line, the pieces on that line that the drag touches", () => {
    const drag = { left: 146, top: 116, right: 194, bottom: 138 };
    expect(filterSelectionRects(threeLines, drag).map((b) => [b.left, b.top])).toEqual([[150, 120]]);
  });

  it("keeps the whole line when the drag along it is long", () => {
    const drag = { left: 146, top: 116, right: 300, bottom: 138 };
    expect(filterSelectionRects(threeLines, drag).map((b) => [b.left, b.top])).toEqual([
      [100, 120],
      [150, 120],
    ]);
  });

  it("keeps, for a drag over several lines, the pieces within its height", () => {
    const drag = { left: 96, top: 126, right: 194, bottom: 158 };
    expect(filterSelectionRects(threeLines, drag).map((b) => b.top)).toEqual([120, 120, 140]);
  });

  it("keeps everything when a drag over several lines catches nothing", () => {
    const drag = { left: 96, top: 300, right: 194, bottom: 400 };
    expect(filterSelectionRects(threeLines, drag)).toHaveLength(5);
  });
});
