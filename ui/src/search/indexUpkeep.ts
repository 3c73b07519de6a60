// Keeps the background index in step with the open documents: rebuilt
// shortly after the set of pages (or a rotation) changes, reset when no
// pages remain and when the page shell goes away.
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

export function useSearchIndexUpkeep(sources: PdfSource[], pageList: PageEntry[], onReset: () => void): void {
  const pageListRef = useRef(pageList);
  const onResetRef = useRef(onReset);
  pageListRef.current = pageList;
  onResetRef.current = onReset;
  const key = searchIndexKey(sources, pageList);

  useEffect(() => {
    if (key === "") {
      resetSearchIndex();
      onResetRef.current();
      return;
    }
    const timer = setTimeout(() => void buildSearchIndex(pageListRef.current), rebuildDelayMs);
    return () => clearTimeout(timer);
  }, [key]);

  useEffect(() => () => resetSearchIndex(), []);
}
