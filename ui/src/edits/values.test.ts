import { describe, expect, it } from "vitest";
import { coerceBackground, coercePaletteId, coerceTextSize, fontPxOf, isLightColor, normalizeHexColor } from "./values";

describe("value rules", () => {
  it.each([
    ["#1D4ED8", "#1d4ed8"],
    ["  abc ", "#aabbcc"],
    ["#ABC", "#aabbcc"],
    ["ff0000", "#ff0000"],
    ["#12345", "#111827"],
    ["red", "#111827"],
    [7, "#111827"],
  ])("normalizeHexColor(%o) → %s", (value, hex) => {
    expect(normalizeHexColor(value)).toBe(hex);
  });

  it("coerces sizes, backgrounds and palette ids", () => {
    expect([coerceTextSize("xl"), coerceTextSize("XL"), coerceTextSize(undefined)]).toEqual(["xl", "m", "m"]);
    expect(fontPxOf("nope")).toBe(16);
    expect([coerceBackground("transparent"), coerceBackground("none")]).toEqual(["transparent", "white"]);
    expect([coercePaletteId("pink"), coercePaletteId("Pink")]).toEqual(["pink", "yellow"]);
  });

  it("tells light colours", () => {
    expect(isLightColor("#ffffff")).toBe(true);
    expect(isLightColor("#15803d")).toBe(false);
  });
});
