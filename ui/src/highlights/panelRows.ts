// What the highlights panel shows: the colours present and the rows after
// the colour filter, in reading order.
import type { HighlightEntry } from "../edits/types";
import { coercePaletteId, highlightPalette, type HighlightPaletteEntry } from "../edits/values";

export function presentColors(highlights: readonly HighlightEntry[]): HighlightPaletteEntry[] {
  const used = new Set(highlights.map((h) => coercePaletteId(h.color)));
  return highlightPalette.filter((row) => used.has(row.id));
}

/** The highlights by page, then from top to bottom, then from left to right;
 * with a non-empty filter only those of its colours. */
export function panelRows(highlights: readonly HighlightEntry[], filter: ReadonlySet<string>): HighlightEntry[] {
  return highlights
    .filter((h) => filter.size === 0 || filter.has(coercePaletteId(h.color)))
    .sort((a, b) => a.pageNumber - b.pageNumber || a.y - b.y || a.x - b.x);
}

export type ChipState = "pressed" | "plain" | "greyed";

export function chipState(id: string, filter: ReadonlySet<string>): ChipState {
  if (filter.has(id)) return "pressed";
  return filter.size === 0 ? "plain" : "greyed";
}

export function chipTitle(state: ChipState, label: string): string {
  if (state === "pressed") return `Hide ${label}`;
  return state === "plain" ? `Show only ${label}` : `Also show ${label}`;
}
