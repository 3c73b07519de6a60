import { describe, expect, it } from "vitest";
import { hitScrollTop } from "./hitScroll";

// A letter slot (612 x 792 at scale 1) 1000 px down the column, in a view
// 800 px high: the hit is to land 32 % down the view, 256 px.
const slot = { pageNumber: 2, width: 612, height: 792, offset: 1000 };
const clientHeight = 800;
// A match whose middle lies a fraction y down its page.
const at = (y: number) => [{ x: 0.1, y: y - 0.01, w: 0.2, h: 0.02 }];

describe("hitScrollTop", () => {
  it.each([
    ["a page of the slot's own size", { width: 612, height: 792 }, 0.25, 1000 + 32 + 198 - 256],
    // Scaled to 612 x 396 and centred: its top edge lies 198 px down the slot.
    ["a landscape page in a portrait slot", { width: 1224, height: 792 }, 0.25, 1000 + 32 + 198 + 99 - 256],
    // An A4 page (595 x 842) is as high as the slot and narrower.
    ["a taller page", { width: 595, height: 842 }, 0.5, 1000 + 32 + 396 - 256],
  ])("puts a hit on %s where that page is drawn", (_, pageSize, y, expected) => {
    expect(hitScrollTop(slot, pageSize, at(y), clientHeight)).toBeCloseTo(expected, 6);
  });

  it("never answers a position above the top", () => {
    expect(hitScrollTop({ ...slot, offset: 0 }, { width: 612, height: 792 }, at(0), clientHeight)).toBe(0);
  });
});
