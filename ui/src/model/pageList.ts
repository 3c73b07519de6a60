// Pure operations on the page list. None of them changes its inputs; where
// one changes nothing it answers the input list itself.
import type { CutResult, PageEntry } from "./types";

/** The key under which the bitmap caches, the render queue and the search
 * index keep a page's data; a rotated page has a key of its own. */
export function pageCacheKey(entry: PageEntry | null | undefined): string | null {
  if (!entry) return null;
  const base = entry.id ? entry.id : `${entry.sourceId}:${entry.sourcePage}`;
  const rotate = Number(entry.rotate);
  return rotate ? `${base}:r${rotate}` : base;
}

/** A rotation in degrees brought into 0..359 and snapped to a quarter turn. */
export function snapQuadrant(degrees: number): 0 | 90 | 180 | 270 {
  const value = Number.isFinite(degrees) ? degrees : 0;
  const d = ((value % 360) + 360) % 360;
  if (d >= 315 || d < 45) return 0;
  if (d < 135) return 90;
  if (d < 225) return 180;
  return 270;
}

/** The entry's extra rotation as a quarter turn (0 when missing). */
export function entryQuadrant(entry: PageEntry | null | undefined): 0 | 90 | 180 | 270 {
  const rotate = Number(entry?.rotate);
  return snapQuadrant(Number.isNaN(rotate) ? 0 : rotate);
}

/** Entries for pages 1..count of one source, unrotated. */
export function makePageEntries(sourceId: string, count: number): PageEntry[] {
  const n = Number(count);
  const total = Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  const entries: PageEntry[] = [];
  for (let page = 1; page <= total; page += 1) {
    entries.push({ id: `${sourceId}-p${page}`, sourceId, sourcePage: page, rotate: 0 });
  }
  return entries;
}

/** Every selected entry turned a quarter turn clockwise. */
export function rotateSelected(list: PageEntry[], ids: ReadonlySet<string>): PageEntry[] {
  if (ids.size === 0) return list;
  let changed = false;
  const next = list.map((entry) => {
    if (!ids.has(entry.id)) return entry;
    changed = true;
    return { ...entry, rotate: snapQuadrant(Number(entry.rotate || 0) + 90) };
  });
  return changed ? next : list;
}

/** Ids of the entries between the anchor and the target, both included. */
export function idRange(list: PageEntry[], anchorId: string | null, targetId: string): string[] {
  const a = anchorId === null ? -1 : list.findIndex((e) => e.id === anchorId);
  const b = list.findIndex((e) => e.id === targetId);
  if (a < 0 && b < 0) return [];
  if (a < 0) return [list[b].id];
  if (b < 0) return [list[a].id];
  const from = Math.min(a, b);
  const to = Math.max(a, b);
  return list.slice(from, to + 1).map((e) => e.id);
}

/** The selected entries taken out and put back as one block right after the
 * unselected entries found among the first `index` entries. */
export function moveBlockTo(list: PageEntry[], ids: ReadonlySet<string>, index: number): PageEntry[] {
  const block = list.filter((e) => ids.has(e.id));
  if (block.length === 0) return list;
  const clamped = Math.min(list.length, Math.max(0, index));
  const before = list.slice(0, clamped).filter((e) => !ids.has(e.id)).length;
  const rest = list.filter((e) => !ids.has(e.id));
  return [...rest.slice(0, before), ...block, ...rest.slice(before)];
}

/** The selection moved up (negative) or down (positive) by whole steps; the
 * selected entries end up together, in their order. */
export function moveSelectedBy(list: PageEntry[], ids: ReadonlySet<string>, steps: number): PageEntry[] {
  const whole = Math.trunc(Number(steps) || 0);
  if (ids.size === 0 || list.length === 0 || whole === 0) return list;
  const first = list.findIndex((e) => ids.has(e.id));
  if (first < 0) return list;
  let last = first;
  list.forEach((e, i) => {
    if (ids.has(e.id)) last = i;
  });
  if (whole < 0) {
    const t = Math.min(-whole, first);
    return t === 0 ? list : moveBlockTo(list, ids, first - t);
  }
  const t = Math.min(whole, list.length - 1 - last);
  return t === 0 ? list : moveBlockTo(list, ids, last + 1 + t);
}

/** One step in the sign of delta. */
export function stepSelection(list: PageEntry[], ids: ReadonlySet<string>, delta: number): PageEntry[] {
  if (!delta) return list;
  return moveSelectedBy(list, ids, Math.sign(delta));
}

/** The page ids in list order joined with "|". */
export function pageIdsKey(list: PageEntry[]): string {
  return list.map((e) => e.id).join("|");
}

/** True when one step in that direction would change the order of ids. */
export function canMoveSelection(list: PageEntry[], ids: ReadonlySet<string>, direction: number): boolean {
  if (list.length === 0 || ids.size === 0) return false;
  return pageIdsKey(stepSelection(list, ids, direction)) !== pageIdsKey(list);
}

/** The selected entries moved into a new clipboard. */
export function cutSelected(list: PageEntry[], ids: ReadonlySet<string>): CutResult {
  if (ids.size === 0) {
    return { pageList: list, clipboard: [], usedSourceIds: collectSourceIds(list) };
  }
  const pageList = list.filter((e) => !ids.has(e.id));
  const clipboard = list.filter((e) => ids.has(e.id));
  return { pageList, clipboard, usedSourceIds: collectSourceIds([...pageList, ...clipboard]) };
}

/** The clipboard's entries inserted before position `index`. */
export function insertClipboard(list: PageEntry[], clipboard: PageEntry[], index: number): PageEntry[] {
  if (clipboard.length === 0) return list;
  const at = Math.min(list.length, Math.max(0, Math.trunc(Number(index) || 0)));
  return [...list.slice(0, at), ...clipboard, ...list.slice(at)];
}

export function collectSourceIds(list: PageEntry[]): Set<string> {
  return new Set(list.map((e) => e.sourceId));
}

/** A new set with the id removed if present, else added. */
export function toggleId(set: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}
