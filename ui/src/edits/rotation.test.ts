import { describe, expect, it } from "vitest";
import { rotateEditsOnPages, rotateRectBy } from "./rotation";
import type { EditSnapshot } from "./types";

const textBox = {
  id: "tb-1",
  text: "Hi",
  pageNumber: 2,
  x: 0.1,
  y: 0.2,
  w: 0.3,
  h: 0.05,
  fontSize: 16,
  size: "m",
  color: "#111827",
  background: "white" as const,
};

const snapshot: EditSnapshot = {
  textBoxes: [textBox, { ...textBox, id: "tb-2", pageNumber: 1 }],
  highlights: [
    {
      id: "hl-1",
      pageNumber: 2,
      color: "blue",
      rects: [
        { x: 0.1, y: 0.2, w: 0.3, h: 0.02 },
        { x: 0.1, y: 0.23, w: 0.2, h: 0.02 },
      ],
      x: 0.1,
      y: 0.2,
      w: 0.3,
      h: 0.05,
    },
    { id: "hl-loaded-1", pageNumber: 2, color: "pink", rects: [], x: 0.5, y: 0.5, w: 0.1, h: 0.1 },
  ],
  redactions: [{ id: "rd-1", pageNumber: 2, x: 0.1, y: 0.2, w: 0.3, h: 0.05 }],
  signatures: [
    { id: "sg-1", strokes: [[{ x: 0.1, y: 0.2 }, { x: 0.3, y: 0.25 }]], pageNumber: 2, x: 0.1, y: 0.2, w: 0.3, h: 0.05, strokeWidth: 0.002 },
  ],
  images: [
    { id: "im-1", pageNumber: 2, x: 0.1, y: 0.2, w: 0.3, h: 0.05, mime: "image/png", dataBase64: "AA==", naturalWidth: 6, naturalHeight: 1 },
  ],
};

const turned = (s: EditSnapshot, times: number) => {
  let out = s;
  for (let i = 0; i < times; i += 1) out = rotateEditsOnPages(out, [2]);
  return out;
};

function expectClose(actual: unknown, expected: unknown, path = "") {
  if (typeof expected === "number") {
    expect(actual, path).toBeCloseTo(expected, 9);
  } else if (expected && typeof expected === "object") {
    for (const [key, value] of Object.entries(expected)) expectClose((actual as Record<string, unknown>)[key], value, `${path}.${key}`);
  } else {
    expect(actual, path).toEqual(expected);
  }
}

describe("turning edits with their page", () => {
  it("turns every kind on the page a quarter turn clockwise", () => {
    const out = turned(snapshot, 1);
    const quarter = { x: 0.75, y: 0.1, w: 0.05, h: 0.3 };
    expectClose(out.textBoxes[0], { ...textBox, ...quarter });
    expectClose(out.redactions[0], { id: "rd-1", pageNumber: 2, ...quarter });
    expectClose(out.images[0], { ...snapshot.images[0], ...quarter });
    expectClose(out.signatures[0], {
      ...quarter,
      strokeWidth: 0.002,
      strokes: [[{ x: 0.8, y: 0.1 }, { x: 0.75, y: 0.3 }]],
    });
    expectClose(out.highlights[0].rects, [
      { x: 0.78, y: 0.1, w: 0.02, h: 0.3 },
      { x: 0.75, y: 0.1, w: 0.02, h: 0.2 },
    ]);
    expectClose(out.highlights[0], { x: 0.78, y: 0.1, w: 0.02, h: 0.3 });
    expectClose(out.highlights[1], { rects: [{ x: 0.4, y: 0.5, w: 0.1, h: 0.1 }], x: 0.4, y: 0.5 });
  });

  it("leaves other pages alone, and with no positions the snapshot itself", () => {
    const out = turned(snapshot, 1);
    expect(out.textBoxes[1]).toBe(snapshot.textBoxes[1]);
    expect(rotateEditsOnPages(snapshot, [])).toBe(snapshot);
  });

  it("gives the starting values back after four turns", () => {
    const out = turned(snapshot, 4);
    expectClose(out.textBoxes, snapshot.textBoxes);
    expectClose(out.signatures, snapshot.signatures);
    expectClose(out.images, snapshot.images);
    // A turned highlight's box is its first rectangle from then on.
    expectClose(out.highlights[0], { ...snapshot.highlights[0], ...snapshot.highlights[0].rects[0] });
  });

  it.each([
    [0, { x: 0.1, y: 0.2, w: 0.3, h: 0.05 }],
    [90, { x: 0.75, y: 0.1, w: 0.05, h: 0.3 }],
    [180, { x: 0.6, y: 0.75, w: 0.3, h: 0.05 }],
    [-90, { x: 0.2, y: 0.6, w: 0.05, h: 0.3 }],
    [450, { x: 0.75, y: 0.1, w: 0.05, h: 0.3 }],
  ])("rotateRectBy %d degrees", (degrees, expected) => {
    expectClose(rotateRectBy({ x: 0.1, y: 0.2, w: 0.3, h: 0.05 }, degrees), expected);
  });
});
