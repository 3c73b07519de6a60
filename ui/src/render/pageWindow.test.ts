import { describe, expect, it } from "vitest";
import { pageWindowAround, pageWindowFromScroll } from "./pageWindow";

describe("pageWindowAround", () => {
  it.each([
    { page: 50, count: 100, radius: 12, window: { start: 37, end: 61 } },
    { page: 1, count: 100, radius: 12, window: { start: 0, end: 12 } },
    { page: 100, count: 100, radius: 12, window: { start: 87, end: 99 } },
    { page: 0, count: 5, radius: 12, window: { start: 0, end: 4 } },
    { page: 900, count: 5, radius: 1, window: { start: 3, end: 4 } },
    { page: 3, count: 0, radius: 12, window: { start: 0, end: 0 } },
  ])("page $page of $count, radius $radius", ({ page, count, radius, window }) => {
    expect(pageWindowAround(page, count, radius)).toEqual(window);
  });
});

describe("pageWindowFromScroll", () => {
  it.each([
    { name: "the slot under the middle of the view", scrollTop: 5000, height: 720, window: { start: 17, end: 41 } },
    { name: "the last slot when scrolled past the end", scrollTop: 1e6, height: 720, window: { start: 87, end: 99 } },
    { name: "the first slot at the top", scrollTop: 0, height: 0, window: { start: 0, end: 12 } },
  ])("mounts around $name", ({ scrollTop, height, window }) => {
    expect(pageWindowFromScroll(scrollTop, height, 180, 100)).toEqual(window);
  });

  it("answers the empty window without slots or without a slot height", () => {
    expect(pageWindowFromScroll(500, 700, 180, 0)).toEqual({ start: 0, end: 0 });
    expect(pageWindowFromScroll(500, 700, 0, 10)).toEqual({ start: 0, end: 0 });
  });
});
