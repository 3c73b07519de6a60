import { describe, expect, it } from "vitest";
import { PRODUCT_NAME } from "./product";

describe("product", () => {
  it("is named Sheafmill", () => {
    expect(PRODUCT_NAME).toBe("Sheafmill");
  });
});
