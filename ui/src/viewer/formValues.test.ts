import { describe, expect, it, vi } from "vitest";
import { formValuesOf } from "./formValues";

describe("formValuesOf", () => {
  it("sends the value member of each stored value, else the value itself, in storage order", () => {
    const map = new Map<string, unknown>([
      ["12R", { value: "typed" }],
      ["14R", { value: true, formattedValue: null }],
      ["name", "plain"],
      ["15R", null],
    ]);
    expect(formValuesOf({ annotationStorage: { serializable: { map } } })).toEqual([
      { id: "12R", value: "typed" },
      { id: "14R", value: true },
      { id: "name", value: "plain" },
      { id: "15R", value: null },
    ]);
  });

  it("iterates a storage that can be iterated", () => {
    const storage = { *[Symbol.iterator]() { yield ["3R", { value: "x" }]; } };
    expect(formValuesOf({ annotationStorage: storage })).toEqual([{ id: "3R", value: "x" }]);
  });

  it("sends nothing without a document or storage, and what it read before a failure", () => {
    expect(formValuesOf(null)).toEqual([]);
    expect(formValuesOf({ annotationStorage: { serializable: {} } })).toEqual([]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const storage = {
      *[Symbol.iterator]() {
        yield ["1R", { value: "kept" }];
        throw new Error("storage broke");
      },
    };
    expect(formValuesOf({ annotationStorage: storage })).toEqual([{ id: "1R", value: "kept" }]);
    expect(warn).toHaveBeenCalledWith("Failed to read annotation storage", expect.any(Error));
    warn.mockRestore();
  });
});
