// What a click on a page of the rail does to the organise selection.
import { idRange, toggleId } from "./pageList";
import type { PageEntry } from "./types";

export interface ClickModifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface SelectionChange {
  ids: Set<string>;
  /** The new anchor; null leaves the anchor as it was. */
  anchor: string | null;
  /** True when the clicked page also becomes the current page. */
  navigate: boolean;
}

export function selectionAfterClick(
  list: PageEntry[],
  selected: ReadonlySet<string>,
  anchorId: string | null,
  clickedId: string,
  modifiers: ClickModifiers,
): SelectionChange {
  if (modifiers.shiftKey && anchorId !== null) {
    return { ids: new Set(idRange(list, anchorId, clickedId)), anchor: anchorId, navigate: false };
  }
  if (modifiers.ctrlKey || modifiers.metaKey) {
    return { ids: toggleId(selected, clickedId), anchor: clickedId, navigate: false };
  }
  if (selected.size === 1 && selected.has(clickedId)) {
    return { ids: new Set(), anchor: null, navigate: false };
  }
  return { ids: new Set([clickedId]), anchor: clickedId, navigate: true };
}
