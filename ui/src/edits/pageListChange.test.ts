import { describe, expect, it } from "vitest";
import { makePageEntries } from "../model/pageList";
import type { PageEntry } from "../model/types";
import { carryOverHighlights, markOf, pageListChange } from "./pageListChange";
import type { HighlightEntry } from "./types";

const list = makePageEntries("src-1", 3);
const rotated = (entries: PageEntry[], position: number, rotate: number) =>
  entries.map((e, i) => (i === position - 1 ? { ...e, rotate } : e));

const found: HighlightEntry[] = [
  { id: "hl-loaded-1", pageNumber: 2, color: "yellow", rects: [{ x: 0.1, y: 0.2, w: 0.3, h: 0.05 }], x: 0.1, y: 0.2, w: 0.3, h: 0.05 },
  { id: "hl-loaded-2", pageNumber: 3, color: "pink", rects: [{ x: 0.5, y: 0.5, w: 0.1, h: 0.02 }], x: 0.5, y: 0.5, w: 0.1, h: 0.02 },
];

describe("a page listed twice", () => {
  it("turns the edits of the listing that turned, by its own rotation", () => {
    const twice = [list[0], list[0]];
    const change = pageListChange(markOf(twice), [twice[0], { ...twice[1], rotate: 90 }]);
    expect(change).toEqual({ kind: "rotate", turns: [[2, 1]] });
    const back = pageListChange(markOf([{ ...list[0], rotate: 180 }, list[0]]), [list[0], list[0]]);
    expect(back).toEqual({ kind: "rotate", turns: [[1, 2]] });
  });
});

describe("highlights read while the page list changed", () => {
  it("are kept as read when nothing changed", () => {
    expect(carryOverHighlights(found, list, [...list])).toBe(found);
  });

  it("turn with the pages turned meanwhile, and only those", () => {
    const kept = carryOverHighlights(found, list, rotated(list, 2, 90))!;
    expect(kept.map((h) => h.id)).toEqual(["hl-loaded-1", "hl-loaded-2"]);
    expect(kept[0].rects[0].x).toBeCloseTo(0.75, 9);
    expect(kept[0].rects[0].y).toBeCloseTo(0.1, 9);
    expect(kept[0].rects[0].w).toBeCloseTo(0.05, 9);
    expect(kept[0].rects[0].h).toBeCloseTo(0.3, 9);
    expect(kept[1]).toEqual(found[1]);
    // Two turns from 90 to 270.
    const twice = carryOverHighlights(found, rotated(list, 3, 90), rotated(list, 3, 270))!;
    expect(twice[1].rects[0].x).toBeCloseTo(1 - 0.5 - 0.1, 9);
    expect(twice[1].rects[0].y).toBeCloseTo(1 - 0.5 - 0.02, 9);
  });

  it("are dropped when the sequence of pages changed", () => {
    expect(carryOverHighlights(found, list, [list[1], list[0], list[2]])).toBeNull();
    expect(carryOverHighlights(found, list, list.slice(0, 2))).toBeNull();
  });
});
