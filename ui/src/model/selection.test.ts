import { describe, expect, it } from "vitest";
import { selectionAfterClick } from "./selection";
import type { PageEntry } from "./types";

const list: PageEntry[] = [..."ABCDE"].map((id, i) => ({ id, sourceId: "s", sourcePage: i + 1, rotate: 0 }));
const none = { shiftKey: false, ctrlKey: false, metaKey: false };

describe("selectionAfterClick", () => {
  it.each([
    ["shift with an anchor selects the range", "B", "B", "D", { ...none, shiftKey: true }, "BCD", "B", false],
    ["shift without an anchor acts as a plain click", "", null, "D", { ...none, shiftKey: true }, "D", "D", true],
    ["ctrl adds a page and makes it the anchor", "B", "B", "D", { ...none, ctrlKey: true }, "BD", "D", false],
    ["cmd removes a selected page", "BD", "B", "D", { ...none, metaKey: true }, "B", "D", false],
    ["ctrl on the only selected page deselects it", "C", "A", "C", { ...none, ctrlKey: true }, "", "C", false],
    ["a plain click on the only selected page clears", "C", "C", "C", none, "", null, false],
    ["a plain click selects just that page", "BD", "B", "E", none, "E", "E", true],
    ["a plain click on one of several selected pages", "BD", "B", "D", none, "D", "D", true],
  ])("%s", (_name, selected, anchor, clicked, modifiers, ids, newAnchor, navigate) => {
    const change = selectionAfterClick(list, new Set([...selected]), anchor, clicked, modifiers);
    expect([...change.ids].sort().join("")).toBe(ids);
    expect(change.anchor).toBe(newAnchor);
    expect(change.navigate).toBe(navigate);
  });
});
