import { describe, expect, it, vi } from "vitest";
import { handleEditKey } from "./editKeys";

function keyEvent(key: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}, target: unknown = null) {
  return {
    key,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    target: target as EventTarget | null,
    preventDefault: vi.fn(),
  };
}

const model = (answers: { deleted?: boolean; undone?: boolean; redone?: boolean }) => ({
  deleteSelected: vi.fn(() => !!answers.deleted),
  undoEdits: vi.fn(() => !!answers.undone),
  redoEdits: vi.fn(() => !!answers.redone),
});

const textArea = { tagName: "TEXTAREA" };

describe("edit keys", () => {
  it.each([
    ["Delete", {}, "deleteSelected"],
    ["Backspace", {}, "deleteSelected"],
    ["z", { ctrl: true }, "undoEdits"],
    ["Z", { meta: true }, "undoEdits"],
    ["y", { ctrl: true }, "redoEdits"],
    ["Z", { ctrl: true, shift: true }, "redoEdits"],
    ["z", { meta: true, shift: true }, "redoEdits"],
  ] as const)("%s %o runs %s and keeps the default only when nothing changed", (key, mods, operation) => {
    const changed = model({ deleted: true, undone: true, redone: true });
    const event = keyEvent(key, mods);
    expect(handleEditKey(event, changed)).toBe(true);
    expect(changed[operation]).toHaveBeenCalledOnce();
    expect(event.preventDefault).toHaveBeenCalled();

    const idle = model({});
    const unchanged = keyEvent(key, mods);
    handleEditKey(unchanged, idle);
    expect(idle[operation]).toHaveBeenCalledOnce();
    expect(unchanged.preventDefault).not.toHaveBeenCalled();
  });

  it("leaves the keys to a text field that has them", () => {
    const m = model({ deleted: true, undone: true });
    for (const event of [keyEvent("Delete", {}, textArea), keyEvent("z", { ctrl: true }, textArea)]) {
      expect(handleEditKey(event, m)).toBe(true);
      expect(event.preventDefault).not.toHaveBeenCalled();
    }
    expect(m.deleteSelected).not.toHaveBeenCalled();
    expect(m.undoEdits).not.toHaveBeenCalled();
  });

  it("answers false for other keys", () => {
    const m = model({});
    expect(handleEditKey(keyEvent("z"), m)).toBe(false);
    expect(handleEditKey(keyEvent("+", { ctrl: true }), m)).toBe(false);
  });
});
