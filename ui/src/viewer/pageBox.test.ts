import { describe, expect, it } from "vitest";
import { fitPageBox } from "./pageBox";

const letterSlot = { width: 612, height: 792 };
const letterBox = { left: 0, top: 0, ...letterSlot };

describe("page box", () => {
  it.each([
    ["a page of the slot's size fills it", letterSlot, { width: 612, height: 792 }, 1, { ...letterBox, scale: 1 }],
    ["a landscape page fits the width, centred top to bottom", letterSlot, { width: 792, height: 612 }, 1, {
      left: 0,
      top: (792 - 612 * (612 / 792)) / 2,
      width: 612,
      height: 612 * (612 / 792),
      scale: 612 / 792,
    }],
    ["an A4 page fits the height, centred side to side", letterSlot, { width: 595.28, height: 841.89 }, 1, {
      left: (612 - 595.28 * (792 / 841.89)) / 2,
      top: 0,
      width: 595.28 * (792 / 841.89),
      height: 792,
      scale: 792 / 841.89,
    }],
    ["a smaller page grows to fit", { width: 1224, height: 1584 }, { width: 306, height: 306 }, 2, {
      left: 0,
      top: (1584 - 1224) / 2,
      width: 1224,
      height: 1224,
      scale: 4,
    }],
    ["a page not yet read is the slot", letterSlot, null, 1.5, { ...letterBox, scale: 1.5 }],
    ["a page without area is the slot", letterSlot, { width: 0, height: 792 }, 1, { ...letterBox, scale: 1 }],
  ])("%s", (_, slot, own, layoutScale, expected) => {
    const box = fitPageBox(slot, own, layoutScale);
    for (const [field, value] of Object.entries(expected)) expect(box[field as keyof typeof box]).toBeCloseTo(value, 6);
  });

  it("keeps the page's aspect and stays inside the slot, whatever the shapes", () => {
    for (const own of [{ width: 792, height: 612 }, { width: 200, height: 1000 }, { width: 1000, height: 999 }]) {
      const box = fitPageBox(letterSlot, own, 1);
      expect(box.width / box.height).toBeCloseTo(own.width / own.height, 9);
      expect(box.scale * own.width).toBeCloseTo(box.width, 9);
      expect(box.left + box.width).toBeLessThanOrEqual(letterSlot.width + 1e-9);
      expect(box.top + box.height).toBeLessThanOrEqual(letterSlot.height + 1e-9);
      expect(box.left).toBeCloseTo(letterSlot.width - box.left - box.width, 9);
    }
  });
});
