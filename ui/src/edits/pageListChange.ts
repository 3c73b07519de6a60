// How a new page list affects the edits: edits belong to page positions, so
// a new order or set of pages drops them, and a rotation alone turns those of
// the rotated pages.
import { snapQuadrant } from "../model/pageList";
import type { PageEntry } from "../model/types";

export interface PageListMark {
  /** The page ids in order, joined with "|". */
  key: string;
  /** Page id → its rotation. */
  rotations: Map<string, number>;
}

export type PageListChange =
  | { kind: "none" }
  | { kind: "clear" }
  /** Quarter turns clockwise per 1-based position, ascending. */
  | { kind: "rotate"; turns: [number, number][] };

export function markOf(list: readonly PageEntry[]): PageListMark {
  return {
    key: list.map((entry) => entry.id).join("|"),
    rotations: new Map(list.map((entry) => [entry.id, Number(entry.rotate) || 0])),
  };
}

/** What the step from the previous list to the new one does to the edits. */
export function pageListChange(previous: PageListMark | null, list: readonly PageEntry[]): PageListChange {
  const next = markOf(list);
  if (previous && previous.key !== "" && previous.key !== next.key) return { kind: "clear" };
  if (!previous) return { kind: "none" };
  const turns: [number, number][] = [];
  list.forEach((entry, index) => {
    const before = previous.rotations.get(entry.id);
    if (before === undefined) return;
    const quarter = ((snapQuadrant(Number(entry.rotate) || 0) - snapQuadrant(before) + 360) % 360) / 90;
    if (quarter > 0) turns.push([index + 1, quarter]);
  });
  return turns.length > 0 ? { kind: "rotate", turns } : { kind: "none" };
}
