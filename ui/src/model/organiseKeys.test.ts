import { describe, expect, it } from "vitest";
import { organiseKeyAction } from "./organiseKeys";

function key(k: string, modifiers: { ctrlKey?: boolean; metaKey?: boolean } = {}, target: unknown = null) {
  return { key: k, ctrlKey: false, metaKey: false, ...modifiers, target: target as EventTarget | null };
}

const withBoth = { clipboardCount: 2, selectionCount: 1 };
const selectionOnly = { clipboardCount: 0, selectionCount: 1 };
const nothing = { clipboardCount: 0, selectionCount: 0 };

describe("organiseKeyAction", () => {
  it.each([
    ["Escape", {}, withBoth, "discard"],
    ["Escape", {}, selectionOnly, null],
    ["a", { ctrlKey: true }, nothing, "selectAll"],
    ["A", { metaKey: true }, nothing, "selectAll"],
    ["a", {}, selectionOnly, null],
    ["x", { ctrlKey: true }, selectionOnly, "cut"],
    ["X", { metaKey: true }, selectionOnly, "cut"],
    ["x", { ctrlKey: true }, nothing, null],
    ["ArrowUp", {}, selectionOnly, "moveUp"],
    ["ArrowDown", {}, selectionOnly, "moveDown"],
    ["ArrowDown", {}, nothing, null],
    ["r", {}, selectionOnly, "rotate"],
    ["R", { ctrlKey: true }, selectionOnly, "rotate"],
    ["r", {}, nothing, null],
    ["Delete", {}, selectionOnly, "cut"],
    ["Backspace", {}, selectionOnly, "cut"],
    ["Backspace", {}, nothing, null],
    ["q", {}, withBoth, null],
  ])("%s %o with %o → %s", (k, modifiers, state, action) => {
    expect(organiseKeyAction(key(k, modifiers), state)).toBe(action);
  });

  it.each([
    [{ tagName: "INPUT" }],
    [{ tagName: "textarea" }],
    [{ tagName: "DIV", isContentEditable: true }],
  ])("leaves keys typed into %o alone", (target) => {
    expect(organiseKeyAction(key("a", { ctrlKey: true }, target), withBoth)).toBeNull();
    expect(organiseKeyAction(key("Delete", {}, target), withBoth)).toBeNull();
  });

  it("handles keys on other elements", () => {
    expect(organiseKeyAction(key("Delete", {}, { tagName: "BUTTON" }), selectionOnly)).toBe("cut");
  });
});
