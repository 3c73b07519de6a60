// How a new page list affects the edits: edits belong to page positions, so
// a new order or set of pages drops them, and a rotation alone turns those of
// the rotated pages.
import { snapQuadrant } from "../model/pageList";
import type { PageEntry } from "../model/types";
import { rotateEditsOnPages } from "./rotation";
import { emptySnapshot, type EditSnapshot, type HighlightEntry } from "./types";

export interface PageListMark {
  /** The page ids in order, joined with "|". */
  key: string;
  /** The rotation of each position: a page listed twice has one per listing. */
  rotations: number[];
}

export type PageListChange =
  | { kind: "none" }
  | { kind: "clear" }
  /** Quarter turns clockwise per 1-based position, ascending. */
  | { kind: "rotate"; turns: [number, number][] };

export function markOf(list: readonly PageEntry[]): PageListMark {
  return {
    key: list.map((entry) => entry.id).join("|"),
    rotations: list.map((entry) => Number(entry.rotate) || 0),
  };
}

/** What the step from the previous list to the new one does to the edits. */
export function pageListChange(previous: PageListMark | null, list: readonly PageEntry[]): PageListChange {
  const next = markOf(list);
  if (previous && previous.key !== "" && previous.key !== next.key) return { kind: "clear" };
  if (!previous) return { kind: "none" };
  const turns: [number, number][] = [];
  // The same sequence of ids: each position is the page it was.
  list.forEach((entry, index) => {
    const before = previous.rotations[index];
    if (before === undefined) return;
    const quarter = ((snapQuadrant(Number(entry.rotate) || 0) - snapQuadrant(before) + 360) % 360) / 90;
    if (quarter > 0) turns.push([index + 1, quarter]);
  });
  return turns.length > 0 ? { kind: "rotate", turns } : { kind: "none" };
}

/** The edits turned as a rotation change says, position after position. */
export function turnEdits(snapshot: EditSnapshot, turns: readonly [number, number][]): EditSnapshot {
  let lists = snapshot;
  for (const [position, quarter] of turns) {
    for (let i = 0; i < quarter; i += 1) lists = rotateEditsOnPages(lists, [position]);
  }
  return lists;
}

/** Highlights read for one page list, carried over to the current one:
 * turned with the pages rotated since, or null when the sequence of pages
 * changed (they belong to positions that no longer hold their pages). */
export function carryOverHighlights(
  found: HighlightEntry[],
  readFor: readonly PageEntry[],
  current: readonly PageEntry[],
): HighlightEntry[] | null {
  const change = pageListChange(markOf(readFor), current);
  if (change.kind === "clear") return null;
  if (change.kind === "none") return found;
  return turnEdits({ ...emptySnapshot(), highlights: found }, change.turns).highlights;
}
