import { describe, expect, it } from "vitest";
import {
  canMoveSelection,
  cutSelected,
  entryQuadrant,
  idRange,
  insertClipboard,
  makePageEntries,
  moveBlockTo,
  moveSelectedBy,
  pageCacheKey,
  pageIdsKey,
  rotateSelected,
  snapQuadrant,
  stepSelection,
} from "./pageList";
import type { PageEntry } from "./types";

/** Entries named by single letters: "ABCDE" gives A..E of source s. */
function pages(letters: string, sourceId = "s"): PageEntry[] {
  return [...letters].map((id, i) => ({ id, sourceId, sourcePage: i + 1, rotate: 0 }));
}

const order = (list: PageEntry[]) => list.map((e) => e.id).join("");
const ids = (letters: string) => new Set([...letters]);

describe("moveSelectedBy", () => {
  it.each([
    ["CE", -1, "ACEBD"],
    ["AC", 1, "BDACE"],
    ["BC", 1, "ADBCE"],
    ["E", -3, "AEBCD"],
    ["B", 10, "ACDEB"],
    ["D", -10, "DABCE"],
    ["B", 1.9, "ACBDE"],
    ["BD", -1, "BDACE"],
  ])("moves %s by %d to %s", (selected, steps, expected) => {
    expect(order(moveSelectedBy(pages("ABCDE"), ids(selected), steps))).toBe(expected);
  });

  it.each([
    ["AC", -1, "selection touching the top"],
    ["CE", 1, "selection touching the bottom"],
    ["B", 0, "zero steps"],
    ["", 1, "empty selection"],
    ["XY", 1, "ids not in the list"],
  ])("answers the input list itself for %s by %d (%s)", (selected, steps) => {
    const list = pages("ABCDE");
    expect(moveSelectedBy(list, ids(selected), steps)).toBe(list);
  });

  it("leaves its input list alone", () => {
    const list = pages("ABCDE");
    moveSelectedBy(list, ids("CE"), -1);
    expect(order(list)).toBe("ABCDE");
  });

  it("steps once in the sign of delta", () => {
    expect(order(stepSelection(pages("ABCDE"), ids("E"), -7))).toBe("ABCED");
    const list = pages("ABCDE");
    expect(stepSelection(list, ids("E"), 0)).toBe(list);
  });
});

describe("moveBlockTo", () => {
  it.each([
    ["BD", 0, "BDACE"],
    ["BD", 5, "ACEBD"],
    ["BD", 99, "ACEBD"],
    ["BD", -3, "BDACE"],
    ["A", 3, "BCADE"],
  ])("puts %s after the unselected entries among the first %d", (selected, index, expected) => {
    expect(order(moveBlockTo(pages("ABCDE"), ids(selected), index))).toBe(expected);
  });
});

describe("canMoveSelection", () => {
  it.each([
    ["A", -1, false],
    ["A", 1, true],
    ["E", 1, false],
    ["E", -1, true],
    ["AC", -1, false],
    ["CE", 1, false],
    ["ABCDE", 1, false],
    ["", 1, false],
  ])("selection %s, direction %d → %s", (selected, direction, expected) => {
    expect(canMoveSelection(pages("ABCDE"), ids(selected), direction)).toBe(expected);
  });

  it("is false for an empty list", () => {
    expect(canMoveSelection([], ids("A"), 1)).toBe(false);
  });
});

describe("rotation and cache keys", () => {
  it("comes back to rotate 0 and the first key after four quarter turns", () => {
    let list = makePageEntries("src-2", 3);
    const firstKey = pageCacheKey(list[1]);
    const keys: (string | null)[] = [];
    for (let turn = 0; turn < 4; turn += 1) {
      list = rotateSelected(list, new Set(["src-2-p2"]));
      keys.push(pageCacheKey(list[1]));
    }
    expect(keys).toEqual(["src-2-p2:r90", "src-2-p2:r180", "src-2-p2:r270", "src-2-p2"]);
    expect(list[1].rotate).toBe(0);
    expect(pageCacheKey(list[1])).toBe(firstKey);
  });

  it("turns 270 into 0 and keeps unselected entries as they were", () => {
    const list: PageEntry[] = [
      { id: "a", sourceId: "s", sourcePage: 1, rotate: 270 },
      { id: "b", sourceId: "s", sourcePage: 2, rotate: 90 },
    ];
    const next = rotateSelected(list, new Set(["a"]));
    expect(next.map((e) => e.rotate)).toEqual([0, 90]);
    expect(next[1]).toBe(list[1]);
    expect(list[0].rotate).toBe(270);
  });

  it.each([[new Set<string>()], [new Set(["zz"])]])("answers the input list when nothing matches (%o)", (selection) => {
    const list = pages("AB");
    expect(rotateSelected(list, selection)).toBe(list);
  });

  it.each([
    [{ id: "src-1-p2", sourceId: "src-1", sourcePage: 2, rotate: 0 }, "src-1-p2"],
    [{ id: "src-1-p2", sourceId: "src-1", sourcePage: 2, rotate: 90 }, "src-1-p2:r90"],
    [{ id: "", sourceId: "src-1", sourcePage: 2, rotate: 180 }, "src-1:2:r180"],
    [{ id: "src-1-p2", sourceId: "src-1", sourcePage: 2, rotate: "270" as unknown as number }, "src-1-p2:r270"],
    [null, null],
  ])("keys %o as %s", (entry, key) => {
    expect(pageCacheKey(entry)).toBe(key);
  });

  it.each([
    [0, 0], [44, 0], [45, 90], [134, 90], [135, 180], [224, 180], [225, 270],
    [314, 270], [315, 0], [359, 0], [360, 0], [450, 90], [-90, 270], [Number.NaN, 0],
  ])("snaps %d degrees to %d", (degrees, quadrant) => {
    expect(snapQuadrant(degrees)).toBe(quadrant);
  });

  it("reads a missing or non-numeric rotation as 0", () => {
    expect(entryQuadrant(undefined)).toBe(0);
    expect(entryQuadrant({ id: "a", sourceId: "s", sourcePage: 1, rotate: "x" as unknown as number })).toBe(0);
    expect(entryQuadrant({ id: "a", sourceId: "s", sourcePage: 1, rotate: 100 })).toBe(90);
  });
});

describe("makePageEntries", () => {
  it("names pages by source and page number", () => {
    expect(makePageEntries("src-2", 3)).toEqual([
      { id: "src-2-p1", sourceId: "src-2", sourcePage: 1, rotate: 0 },
      { id: "src-2-p2", sourceId: "src-2", sourcePage: 2, rotate: 0 },
      { id: "src-2-p3", sourceId: "src-2", sourcePage: 3, rotate: 0 },
    ]);
  });

  it.each([[0], [-2], [Number.NaN]])("makes no entries for a count of %d", (count) => {
    expect(makePageEntries("src-1", count)).toEqual([]);
  });
});

describe("idRange", () => {
  it.each([
    ["B", "D", "BCD"],
    ["D", "B", "BCD"],
    ["C", "C", "C"],
    ["X", "D", "D"],
    ["B", "X", "B"],
    ["X", "Y", ""],
  ])("from %s to %s gives %s", (anchor, target, expected) => {
    expect(idRange(pages("ABCDE"), anchor, target).join("")).toBe(expected);
  });

  it("takes just the target without an anchor", () => {
    expect(idRange(pages("ABCDE"), null, "C")).toEqual(["C"]);
  });
});

describe("cut and insert", () => {
  const twoSources = [...pages("AB", "s1"), ...pages("CD", "s2")];

  it("moves the selection into the clipboard in list order", () => {
    const result = cutSelected(twoSources, ids("DA"));
    expect(order(result.pageList)).toBe("BC");
    expect(order(result.clipboard)).toBe("AD");
    expect([...result.usedSourceIds].sort()).toEqual(["s1", "s2"]);
  });

  it("keeps the sources when every page is cut, and inserting at 0 restores the order", () => {
    const result = cutSelected(twoSources, ids("ABCD"));
    expect(result.pageList).toEqual([]);
    expect([...result.usedSourceIds].sort()).toEqual(["s1", "s2"]);
    expect(order(insertClipboard(result.pageList, result.clipboard, 0))).toBe("ABCD");
  });

  it("with an empty selection answers the list, an empty clipboard and the list's sources", () => {
    const result = cutSelected(twoSources, new Set());
    expect(result.pageList).toBe(twoSources);
    expect(result.clipboard).toEqual([]);
    expect([...result.usedSourceIds].sort()).toEqual(["s1", "s2"]);
  });

  it.each([
    [0, "XYABC"],
    [2, "ABXYC"],
    [3, "ABCXY"],
    [99, "ABCXY"],
    [-4, "XYABC"],
  ])("inserts before index %d", (index, expected) => {
    expect(order(insertClipboard(pages("ABC"), pages("XY"), index))).toBe(expected);
  });

  it("answers the input list for an empty clipboard", () => {
    const list = pages("ABC");
    expect(insertClipboard(list, [], 1)).toBe(list);
  });

  it("joins page ids into one key", () => {
    expect(pageIdsKey(pages("ABC"))).toBe("A|B|C");
  });
});
