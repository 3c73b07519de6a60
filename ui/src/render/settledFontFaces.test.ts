import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ensureSettledFontFaces } from "./settledFontFaces";

// A stand-in for the webview's FontFace: counts how often its own promise is
// asked for, which is what keeps a face alive there.
class FakeFontFace {
  static asked = 0;
  constructor(public status: string) {}
  get loaded(): Promise<FakeFontFace> {
    FakeFontFace.asked += 1;
    return Promise.resolve(this);
  }
  load(): Promise<FakeFontFace> {
    FakeFontFace.asked += 1;
    return Promise.resolve(this);
  }
}

const original = (globalThis as { FontFace?: unknown }).FontFace;

beforeEach(() => {
  (globalThis as { FontFace?: unknown }).FontFace = FakeFontFace;
  FakeFontFace.asked = 0;
});

afterEach(() => {
  (globalThis as { FontFace?: unknown }).FontFace = original;
});

describe("ensureSettledFontFaces", () => {
  it.each([
    ["loaded", "loaded", 0],
    ["loaded", "load", 0],
    ["loading", "loaded", 1],
    ["unloaded", "load", 1],
    ["error", "loaded", 1],
  ] as const)("a face whose status is %s answers %s asking the webview %i times", async (status, member, asked) => {
    ensureSettledFontFaces();
    const face = new FakeFontFace(status);
    const answer = member === "loaded" ? face.loaded : face.load();
    await expect(answer).resolves.toBe(face);
    expect(FakeFontFace.asked).toBe(asked);
  });

  it("leaves a page without font faces alone", () => {
    delete (globalThis as { FontFace?: unknown }).FontFace;
    expect(() => ensureSettledFontFaces()).not.toThrow();
  });
});
