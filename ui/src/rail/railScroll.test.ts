import { describe, expect, it } from "vitest";
import { railFollowPage, railScrollTarget } from "./railScroll";

describe("railScrollTarget", () => {
  const view = { scrollTop: 0, clientHeight: 720, scrollHeight: 180 * 100 };

  it.each([
    { name: "well inside the view", page: 2, target: null },
    { name: "less than a quarter slot from the bottom edge", page: 4, target: 3 * 180 - 270 },
    { name: "far down", page: 60, target: 59 * 180 - 270 },
    { name: "the first page above the view", page: 1, scrollTop: 900, target: 0 },
    { name: "the last page", page: 100, target: 180 * 100 - 720 },
  ])("centres the slot of $name", ({ page, scrollTop = 0, target }) => {
    expect(railScrollTarget(page, 180, { ...view, scrollTop })).toBe(target);
  });
});

describe("railFollowPage", () => {
  const list = [{ id: "a" }, { id: "b" }, { id: "c" }];

  it("follows the active page outside organise mode and the first selected entry in it", () => {
    expect(railFollowPage(false, 7, list, new Set(["c"]))).toBe(7);
    expect(railFollowPage(true, 7, list, new Set(["c", "b"]))).toBe(2);
    expect(railFollowPage(true, 7, list, new Set())).toBeNull();
    expect(railFollowPage(true, 7, [], new Set(["a"]))).toBeNull();
    expect(railFollowPage(true, 7, list, new Set(["gone"]))).toBeNull();
  });
});
