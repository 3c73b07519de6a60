import { describe, expect, it } from "vitest";
import { makePageEntries, rotateSelected } from "../model/pageList";
import { pageWindowAround } from "../render/pageWindow";
import {
  buildViewLayout,
  clampZoom,
  computeFitScale,
  currentPageAt,
  layoutOf,
  nonceChanged,
  pageAtScroll,
  pageAtViewCentre,
  scaleKeyOf,
  scrollTopForPage,
  scrollTopForRatio,
  viewportRatioInPage,
  wheelZoomFactor,
  zoomBadge,
  zoomStep,
} from "./viewerLayout";

const letter = { width: 612, height: 792 };

describe("layout", () => {
  it("gives every slot page 1's size, 24 px apart, turned by the position's quarter turns", () => {
    const list = rotateSelected(makePageEntries("src-1", 3), new Set(["src-1-p2"]));
    const layout = buildViewLayout(letter, list, 1)!;
    expect(layout.layouts).toEqual([
      { pageNumber: 1, width: 612, height: 792, offset: 0 },
      { pageNumber: 2, width: 792, height: 612, offset: 816 },
      { pageNumber: 3, width: 612, height: 792, offset: 1452 },
    ]);
    expect(buildViewLayout(letter, makePageEntries("src-1", 3), 1)!.totalHeight).toBe(2448);
    expect(buildViewLayout(letter, makePageEntries("src-1", 2), 2)!.layouts[1]).toEqual({
      pageNumber: 2,
      width: 1224,
      height: 1584,
      offset: 1608,
    });
  });

  it("has no layout without a base size or pages, and no slot outside the list", () => {
    expect(buildViewLayout(null, makePageEntries("src-1", 3), 1)).toBeNull();
    expect(buildViewLayout(letter, [], 1)).toBeNull();
    const layout = buildViewLayout(letter, makePageEntries("src-1", 30), 1);
    expect(layoutOf(layout, 40)).toBeNull();
    expect(layoutOf(layout, 0)).toBeNull();
    expect(layoutOf(layout, 30)?.offset).toBe(29 * 816);
  });

  it("mounts positions 38 to 62 of 100 around page 50, the top spacer being the offset of 38", () => {
    const layout = buildViewLayout(letter, makePageEntries("src-1", 100), 1)!;
    const window = pageWindowAround(50, 100, 12);
    expect([window.start + 1, window.end + 1]).toEqual([38, 62]);
    expect(layout.layouts[window.start].offset).toBe(37 * 816);
  });

  it.each([
    { container: [900, 700], page: [612, 792], fit: (700 - 64) / 792 },
    { container: [2000, 3000], page: [612, 792], fit: (2000 - 48) / 612 },
    { container: [100, 100], page: [612, 792], fit: 360 / 792 },
    { container: [100, 3000], page: [612, 792], fit: 280 / 612 },
  ])("fits a $page.0 × $page.1 page into $container.0 × $container.1", ({ container, page, fit }) => {
    expect(computeFitScale(container[0], container[1], page[0], page[1])).toBeCloseTo(fit, 10);
  });
});

describe("scroll positions", () => {
  const layouts = buildViewLayout(letter, makePageEntries("src-1", 10), 1)!.layouts;

  it.each([
    { scrollTop: 0, page: 1 },
    { scrollTop: 32 + 814, page: 1 },
    { scrollTop: 32 + 815, page: 2 },
    { scrollTop: 1e6, page: 10 },
  ])("the current page at scrollTop $scrollTop is $page", ({ scrollTop, page }) => {
    expect(pageAtScroll(scrollTop, layouts)).toBe(page);
  });

  it.each([
    { why: "at the end", scrollTop: 7368, page: 10 },
    { why: "within a pixel of the end", scrollTop: 7367.4, page: 10 },
    { why: "short of the end", scrollTop: 7360, page: 9 },
    { why: "at the top", scrollTop: 0, page: 1 },
  ])("takes the last page as current $why of the scroll range", ({ scrollTop, page }) => {
    // 10 slots of 816 px and 64 px of padding in a view that fits a page by
    // its height: the last page's top edge stops 8 px below the view's top.
    expect(currentPageAt({ scrollTop, clientHeight: 856, scrollHeight: 8224 }, layouts)).toBe(page);
  });

  it("keeps the top page current when the whole column fits the view", () => {
    const two = buildViewLayout(letter, makePageEntries("src-1", 2), 0.4)!.layouts;
    expect(currentPageAt({ scrollTop: 0, clientHeight: 800, scrollHeight: 800 }, two)).toBe(1);
    expect(currentPageAt({ scrollTop: 0, clientHeight: 800, scrollHeight: 800 }, [])).toBe(1);
  });

  it("finds the page under the middle of the view, and page 1 without slots", () => {
    expect(pageAtViewCentre(32 + 816 - 400, 800, layouts)).toBe(2);
    expect(pageAtViewCentre(32 + 816 - 401, 800, layouts)).toBe(1);
    expect(pageAtScroll(500, [])).toBe(1);
  });

  it("puts a fraction of a page at the middle of the view and reads it back", () => {
    const top = scrollTopForRatio(816, 792, 0.25, 700);
    expect(top).toBe(816 + 32 + 198 - 350);
    expect(viewportRatioInPage(top, 700, 816, 792)).toBeCloseTo(0.25, 10);
    expect(viewportRatioInPage(0, 700, 816, 792)).toBe(0);
    expect(viewportRatioInPage(1e5, 700, 816, 792)).toBe(1);
    expect(viewportRatioInPage(100, 700, 816, 0)).toBe(0);
    expect(scrollTopForRatio(0, 792, 0, 700)).toBe(0);
    expect(scrollTopForPage(816)).toBe(848);
  });
});

describe("zoom values", () => {
  it("clamps the zoom between 0.4 and 5", () => {
    expect(clampZoom(4.8 * zoomStep)).toBe(5);
    expect(clampZoom(0.1)).toBe(0.4);
    expect(clampZoom(1.21)).toBe(1.21);
  });

  it.each([
    { deltaY: -400, mode: 0, factor: Math.exp(0.8) },
    { deltaY: 3, mode: 1, factor: Math.exp(-0.096) },
    { deltaY: -1, mode: 2, factor: Math.exp(1.6) },
  ])("a wheel of $deltaY in mode $mode zooms by $factor", ({ deltaY, mode, factor }) => {
    expect(wheelZoomFactor(deltaY, mode)).toBeCloseTo(factor, 10);
  });

  it("writes scale keys with three decimals and badges as rounded percentages, hidden at the fit", () => {
    expect(scaleKeyOf(1)).toBe("1.000");
    expect(scaleKeyOf(0.98456)).toBe("0.985");
    expect(zoomBadge(1.331)).toEqual({ text: "133%", hidden: false });
    expect(zoomBadge(1.0004)).toEqual({ text: "100%", hidden: true });
  });

  it("sees a navigation request only when its nonce is new", () => {
    expect(nonceChanged(3, null)).toBe(true);
    expect(nonceChanged(3, 3)).toBe(false);
    expect(nonceChanged(undefined, null)).toBe(false);
    expect(nonceChanged(0, null)).toBe(true);
  });
});
