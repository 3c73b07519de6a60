import { describe, expect, it } from "vitest";
import {
  fitBoxInPage,
  growTextBox,
  moveRect,
  rescaleStrokes,
  resizeRect,
  resizeRectLocked,
  strokeWidthFor,
  toNormRect,
  type ResizeHandle,
} from "./geometry";

const box = (x: number, y: number, w: number, h: number) => ({ x, y, w, h });

describe("page fractions", () => {
  it.each([
    ["a box inside the slot", { left: 60, top: 80, width: 120, height: 40 }, 600, 800, box(0.1, 0.1, 0.2, 0.05)],
    ["a box beyond the slot, clamped", { left: -10, top: 700, width: 900, height: 200 }, 600, 800, box(0, 0.875, 1, 0.25)],
    ["a zero-sized slot", { left: 10, top: 10, width: 10, height: 10 }, 0, 800, box(0, 0, 0, 0)],
    ["a slot that is not a number", { left: 10, top: 10, width: 10, height: 10 }, 600, NaN, box(0, 0, 0, 0)],
  ])("toNormRect: %s", (_, rect, W, H, expected) => {
    expect(toNormRect(rect, W, H)).toEqual(expected);
  });

  it("moves a box and keeps it on the page, other fields kept", () => {
    const entry = { id: "rd-1", ...box(0.5, 0.5, 0.3, 0.2) };
    expect(moveRect(entry, 0.1, -0.1)).toEqual({ id: "rd-1", x: 0.6, y: 0.4, w: 0.3, h: 0.2 });
    expect(moveRect(entry, 0.9, 0.9)).toEqual({ id: "rd-1", x: 0.7, y: 0.8, w: 0.3, h: 0.2 });
    expect(moveRect(entry, -0.9, -0.9)).toEqual({ id: "rd-1", x: 0, y: 0, w: 0.3, h: 0.2 });
  });
});

describe("free resizing", () => {
  const r = box(0.2, 0.2, 0.4, 0.4);
  it.each<[ResizeHandle, number, number, ReturnType<typeof box>]>([
    ["se", 0.1, 0.1, box(0.2, 0.2, 0.5, 0.5)],
    ["nw", 0.1, 0.1, box(0.3, 0.3, 0.3, 0.3)],
    ["ne", 0.9, -0.9, box(0.2, 0, 0.8, 0.6)],
    ["sw", -0.9, 0.9, box(0, 0.2, 0.6, 0.8)],
    ["se", -1, -1, box(0.2, 0.2, 0.05, 0.05)],
    ["nw", 1, 1, box(0.55, 0.55, 0.05, 0.05)],
  ])("%s by %d, %d", (handle, dx, dy, expected) => {
    const out = resizeRect(r, handle, dx, dy, 0.05, 0.05);
    for (const key of ["x", "y", "w", "h"] as const) expect(out[key]).toBeCloseTo(expected[key], 9);
  });
});

describe("aspect-locked resizing", () => {
  const aspect = 2;
  const within = (v: number) => v >= -1e-9 && v <= 1 + 1e-9;

  it.each<[string, ReturnType<typeof box>, ResizeHandle, number, number, ReturnType<typeof box>]>([
    ["grows from the se corner", box(0.2, 0.2, 0.2, 0.1), "se", 0.2, 0.05, box(0.2, 0.2, 0.4, 0.2)],
    ["stops at the right edge", box(0.7, 0.7, 0.2, 0.1), "se", 0.5, 0.5, box(0.7, 0.7, 0.3, 0.15)],
    ["stops at the bottom edge", box(0.1, 0.8, 0.2, 0.1), "se", 0.6, 0.6, box(0.1, 0.8, 0.4, 0.2)],
    ["stops at the left edge when dragged beyond the top left corner, the se corner kept", box(0.1, 0.1, 0.2, 0.1), "nw", -0.5, -0.5, box(0, 0.05, 0.3, 0.15)],
    ["stops at the left edge, the bottom kept", box(0.1, 0.5, 0.2, 0.1), "nw", -0.5, 0, box(0, 0.45, 0.3, 0.15)],
    ["stops at the top edge from the ne corner, the sw corner kept", box(0.2, 0.05, 0.2, 0.1), "ne", 0.6, -0.6, box(0.2, 0, 0.3, 0.15)],
    ["shrinks to the minimum at the aspect", box(0.4, 0.4, 0.2, 0.1), "se", -1, -1, box(0.4, 0.4, 0.04, 0.02)],
  ])("%s", (_, r, handle, dx, dy, expected) => {
    const out = resizeRectLocked({ id: "im-1", ...r }, handle, dx, dy, 0.02, 0.02, aspect);
    expect(out.id).toBe("im-1");
    for (const key of ["x", "y", "w", "h"] as const) expect(out[key]).toBeCloseTo(expected[key], 9);
    expect(out.w / out.h).toBeCloseTo(aspect, 9);
    expect([out.x, out.y, out.x + out.w, out.y + out.h].every(within)).toBe(true);
  });

  it("keeps the aspect for every corner dragged far beyond the page", () => {
    const r = box(0.3, 0.3, 0.2, 0.4);
    for (const handle of ["nw", "ne", "sw", "se"] as ResizeHandle[]) {
      for (const [dx, dy] of [[-3, -3], [3, 3], [-3, 3], [3, -3], [0.01, 5]]) {
        const out = resizeRect(r, handle, dx, dy, 0.02, 0.02, 0.5);
        expect(out.w / out.h, `${handle} ${dx} ${dy}`).toBeCloseTo(0.5, 9);
        expect([out.x, out.y, out.x + out.w, out.y + out.h].every(within), `${handle} ${dx} ${dy}`).toBe(true);
      }
    }
  });

  it("answers a copy when the pointer has not moved", () => {
    const r = box(0.1, 0.1, 0.2, 0.1);
    const out = resizeRectLocked(r, "se", 0, 1e-10, 0.02, 0.02, 3);
    expect(out).toEqual(r);
    expect(out).not.toBe(r);
  });
});

describe("text box fit", () => {
  const page = { width: 600, height: 800 };
  it.each([
    ["grows down to hold its text", { left: 100, top: 100, width: 160, height: 36 }, { scrollHeight: 60, scrollWidth: 150, clientWidth: 150 }, { left: 100, top: 100, width: 160, height: 64 }],
    ["never shrinks", { left: 100, top: 100, width: 160, height: 120 }, { scrollHeight: 20, scrollWidth: 150, clientWidth: 150 }, { left: 100, top: 100, width: 160, height: 120 }],
    ["widens for a long word", { left: 100, top: 100, width: 160, height: 36 }, { scrollHeight: 20, scrollWidth: 200, clientWidth: 150 }, { left: 100, top: 100, width: 210, height: 36 }],
    ["moves up at the bottom edge", { left: 100, top: 760, width: 160, height: 36 }, { scrollHeight: 96, scrollWidth: 150, clientWidth: 150 }, { left: 100, top: 700, width: 160, height: 100 }],
    ["never grows beyond the page", { left: 100, top: 10, width: 160, height: 36 }, { scrollHeight: 2000, scrollWidth: 150, clientWidth: 150 }, { left: 100, top: 0, width: 160, height: 800 }],
  ])("%s", (_, rect, measure, expected) => {
    expect(growTextBox(rect, measure, page.width, page.height)).toEqual(expected);
  });

  it("keeps the minimum size and moves left at the right edge", () => {
    expect(fitBoxInPage({ left: 590, top: 0, width: 5, height: 5 }, 30, 10, 600, 800)).toEqual({
      left: 570,
      top: 0,
      width: 30,
      height: 24,
    });
  });
});

describe("signature geometry", () => {
  it.each([
    [0.01, 0.5, 0.0018],
    [0.1, 0.05, 0.00225],
    [0.5, 0.9, 0.012],
  ])("strokeWidthFor(%d, %d) = %d", (w, h, expected) => {
    expect(strokeWidthFor(w, h)).toBeCloseTo(expected, 12);
  });

  it("keeps every point's place in the box when the box moves and scales", () => {
    const from = box(0.1, 0.1, 0.2, 0.1);
    const to = box(0.5, 0.6, 0.4, 0.05);
    const [[a, b]] = rescaleStrokes([[{ x: 0.1, y: 0.1 }, { x: 0.2, y: 0.15 }]], from, to);
    expect(a).toEqual({ x: 0.5, y: 0.6 });
    expect(b.x).toBeCloseTo(0.7, 12);
    expect(b.y).toBeCloseTo(0.625, 12);
  });
});
