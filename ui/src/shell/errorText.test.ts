import { describe, expect, it } from "vitest";
import { exportErrorText, messageOf } from "./errorText";

describe("error texts", () => {
  it.each([
    ["a plain text", "Export is not available yet", "Export is not available yet", "Export is not available yet"],
    ["an Error", new Error("Invalid PDF structure."), "Invalid PDF structure.", "Invalid PDF structure."],
    ["an object with a message", { name: "PasswordException", message: "No password given" }, "No password given", "No password given"],
    ["an object with a text form", { toString: () => "odd failure" }, "odd failure", "odd failure"],
    ["a bare object", { code: 7 }, "[object Object]", '{"code":7}'],
    ["a number", 42, "42", "42"],
  ])("for %s", (_kind, error, shown, exported) => {
    expect(messageOf(error)).toBe(shown);
    expect(exportErrorText(error)).toBe(exported);
  });
});
