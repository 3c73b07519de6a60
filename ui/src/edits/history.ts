// The undo history: snapshots of the five edit lists. Entries are never
// changed in place, so a snapshot copies the lists and shares the entries
// (and a placed image's data) with the live lists.
import type { EditSnapshot } from "./types";

export const maxHistory = 50;

export interface History {
  past: EditSnapshot[];
  future: EditSnapshot[];
}

export interface HistoryStep extends History {
  current: EditSnapshot;
}

export function cloneEdits(snapshot: Partial<EditSnapshot> | null | undefined): EditSnapshot {
  return {
    textBoxes: [...(snapshot?.textBoxes ?? [])],
    highlights: [...(snapshot?.highlights ?? [])],
    redactions: [...(snapshot?.redactions ?? [])],
    signatures: [...(snapshot?.signatures ?? [])],
    images: [...(snapshot?.images ?? [])],
  };
}

/** The past with the current lists added (oldest dropped beyond `max`),
 * and an empty future: a new change discards what was undone. */
export function pushHistory(
  past: readonly EditSnapshot[],
  _future: readonly EditSnapshot[],
  current: EditSnapshot,
  max = maxHistory,
): History {
  const next = [...past, cloneEdits(current)];
  while (next.length > max) next.shift();
  return { past: next, future: [] };
}

/** One step back; with nothing to undo the very same three values. */
export function undoHistory(past: EditSnapshot[], future: EditSnapshot[], current: EditSnapshot): HistoryStep {
  if (past.length === 0) return { past, future, current };
  return {
    past: past.slice(0, -1),
    future: [...future, cloneEdits(current)],
    current: cloneEdits(past[past.length - 1]),
  };
}

/** One step forward again; with nothing to redo the very same three values. */
export function redoHistory(past: EditSnapshot[], future: EditSnapshot[], current: EditSnapshot): HistoryStep {
  if (future.length === 0) return { past, future, current };
  return {
    past: [...past, cloneEdits(current)],
    future: future.slice(0, -1),
    current: cloneEdits(future[future.length - 1]),
  };
}
