import { describe, expect, it } from "vitest";
import { imageAspect, placeImage, placeRedaction, placeSignature, placeTextBox } from "./placement";
import { padPointToPage, strokePath } from "./signaturePath";

const W = 600;
const H = 800;
const drawn = (left: number, top: number, width: number, height: number) => ({ left, top, width, height });

describe("placing", () => {
  it.each([
    ["a text box click at size m", placeTextBox(drawn(100, 100, 0, 0), W, H, "m"), drawn(100, 100, 160, 36)],
    ["a text box click 100 px from the right edge", placeTextBox(drawn(500, 100, 2, 2), W, H, "m"), drawn(500, 100, 100, 36)],
    ["a text box click 5 px from the right edge", placeTextBox(drawn(595, 100, 0, 0), W, H, "m"), null],
    ["a text box click at size xl", placeTextBox(drawn(0, 0, 0, 0), W, H, "xl"), drawn(0, 0, 160, 64)],
    ["a flat 100 × 5 text box drag", placeTextBox(drawn(10, 10, 100, 5), W, H, "m"), null],
    ["a 30 × 10 text box drag", placeTextBox(drawn(10, 10, 30, 10), W, H, "m"), drawn(10, 10, 30, 10)],
    ["a redaction click", placeRedaction(drawn(10, 10, 3, 3), W, H), drawn(10, 10, 120, 22)],
    ["a 20 × 6 redaction drag", placeRedaction(drawn(10, 10, 20, 6), W, H), null],
    ["a signature click", placeSignature(drawn(10, 10, 0, 0), W, H), drawn(10, 10, 200, 80)],
    ["a 100 × 20 signature drag", placeSignature(drawn(10, 10, 100, 20), W, H), null],
  ])("%s", (_, rect, expected) => {
    expect(rect).toEqual(expected);
  });

  it.each([
    ["1000 × 500", { width: 1000, height: 500 }, drawn(10, 10, 220, 110)],
    ["500 × 1000", { width: 500, height: 1000 }, drawn(10, 10, 80, 160)],
    ["0 × 500", { width: 0, height: 500 }, drawn(10, 10, 160 * (4 / 3), 160)],
  ])("an image click for a %s image", (_, image, expected) => {
    const rect = placeImage(drawn(10, 10, 0, 0), W, H, imageAspect(image))!;
    for (const key of ["left", "top", "width", "height"] as const) expect(rect[key]).toBeCloseTo(expected[key], 9);
  });

  it("reduces a drawn image box to the image's aspect and keeps it on the page", () => {
    expect(placeImage(drawn(10, 10, 300, 100), W, H, 2)).toEqual(drawn(10, 10, 200, 100));
    expect(placeImage(drawn(10, 10, 100, 300), W, H, 2)).toEqual(drawn(10, 10, 100, 50));
    expect(placeImage(drawn(550, 10, 0, 0), W, H, 1)).toEqual(drawn(550, 10, 50, 50));
    expect(placeImage(drawn(550, 750, 100, 100), W, H, 1)).toEqual(drawn(500, 700, 100, 100));
    expect(placeImage(drawn(10, 10, 30, 5), W, H, 2)).toBeNull();
  });
});

describe("signature strokes on the pad", () => {
  const box = { x: 0.1, y: 0.2, w: 0.5, h: 0.1 };
  it("draws the stroke in pad pixels with one decimal", () => {
    expect(strokePath([{ x: 0.1, y: 0.2 }, { x: 0.35, y: 0.25 }, { x: 0.6, y: 0.3 }], box, 300, 80)).toBe(
      "M 0.0 0.0 L 150.0 40.0 L 300.0 80.0",
    );
  });

  it("turns a pad position into page fractions", () => {
    const p = padPointToPage({ x: 150, y: 40 }, box, 300, 80);
    expect(p.x).toBeCloseTo(0.35, 12);
    expect(p.y).toBeCloseTo(0.25, 12);
  });
});
