// Keeps the background index in step with the open documents: rebuilt
// shortly after the set of pages (or a rotation) changes, reset when no
// pages remain and when the page shell goes away; and tells when documents
// go away.
import { useEffect, useRef } from "react";
import { pageCacheKey } from "../model/pageList";
import type { PageEntry, PdfSource } from "../model/types";
import { buildSearchIndex, resetSearchIndex } from "./searchIndex";

export const rebuildDelayMs = 120;

/** Changes when the sources, the set of pages or a rotation changes; the
 * order of the pages does not enter it. Empty without pages. */
export function searchIndexKey(sources: readonly PdfSource[], pageList: readonly PageEntry[]): string {
  if (sources.length === 0 || pageList.length === 0) return "";
  const keys = pageList.map((entry) => pageCacheKey(entry) ?? "").sort();
  return `${sources.map((s) => s.id).join("|")}::${keys.join("|")}`;
}

/** Whether some of the previous source ids are no longer open. */
export function sourcesWentAway(previousIds: readonly string[], ids: readonly string[]): boolean {
  const open = new Set(ids);
  return previousIds.some((id) => !open.has(id));
}

/** `onDocumentsGone` is called when no pages remain and whenever an open
 * document goes away (another was opened in its place): a search hit found
 * in them no longer applies. */
export function useSearchIndexUpkeep(sources: PdfSource[], pageList: PageEntry[], onDocumentsGone: () => void): void {
  const pageListRef = useRef(pageList);
  const onGoneRef = useRef(onDocumentsGone);
  pageListRef.current = pageList;
  onGoneRef.current = onDocumentsGone;
  const key = searchIndexKey(sources, pageList);

  useEffect(() => {
    if (key === "") {
      resetSearchIndex();
      onGoneRef.current();
      return;
    }
    const timer = setTimeout(() => void buildSearchIndex(pageListRef.current), rebuildDelayMs);
    return () => clearTimeout(timer);
  }, [key]);

  const sourceIds = sources.map((source) => source.id).join("|");
  const previousIds = useRef<string[]>([]);
  useEffect(() => {
    const ids = sourceIds === "" ? [] : sourceIds.split("|");
    if (sourcesWentAway(previousIds.current, ids)) onGoneRef.current();
    previousIds.current = ids;
  }, [sourceIds]);

  useEffect(() => () => resetSearchIndex(), []);
}
