// The shell's document set: the opened sources, the page list, the organise
// selection and the clipboard of cut pages, with the organise operations.
// Operations are created once and read the latest lists through references
// that every change updates at once, so a flow that continues later, or a
// second key within one frame, sees the current lists.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  canMoveSelection,
  collectSourceIds,
  cutSelected,
  insertClipboard,
  moveSelectedBy,
  pageIdsKey,
  rotateSelected,
} from "../model/pageList";
import type { PageEntry, PdfSource } from "../model/types";

export interface DocumentSet {
  sources: PdfSource[];
  pageList: PageEntry[];
  pageCount: number;
  selectedPageIds: Set<string>;
  selectionAnchorId: string | null;
  clipboard: PageEntry[];
  canMoveUp: boolean;
  canMoveDown: boolean;
  sourcesRef: { readonly current: PdfSource[] };
  pageListRef: { readonly current: PageEntry[] };
  clipboardRef: { readonly current: PageEntry[] };
  selectionRef: { readonly current: Set<string> };
  setPageCount: (count: number) => void;
  replaceDocuments: (sources: PdfSource[], pageList: PageEntry[]) => void;
  extendDocuments: (sources: PdfSource[], pageList: PageEntry[]) => void;
  setSelection: (ids: Set<string>, anchor: string | null) => void;
  selectAll: () => void;
  discardClipboard: () => void;
  cutSelection: () => void;
  insertClipboardAt: (index: number) => void;
  rotateSelection: () => void;
  queueMoveStep: (step: number) => void;
}

export function useDocumentSet(navigateTo: (page: number) => void): DocumentSet {
  const [sources, setSources] = useState<PdfSource[]>([]);
  const [pageList, setPageList] = useState<PageEntry[]>([]);
  const [pageCount, setPageCount] = useState(0);
  const [selectedPageIds, setSelectedPageIds] = useState<Set<string>>(() => new Set());
  const [selectionAnchorId, setSelectionAnchorId] = useState<string | null>(null);
  const [clipboard, setClipboard] = useState<PageEntry[]>([]);

  const sourcesRef = useRef(sources);
  const pageListRef = useRef(pageList);
  const clipboardRef = useRef(clipboard);
  const selectionRef = useRef(selectedPageIds);
  const pendingSteps = useRef(0);
  const pendingFrame = useRef<number | null>(null);
  const navigateRef = useRef(navigateTo);
  navigateRef.current = navigateTo;

  const storeSources = useCallback((next: PdfSource[]) => {
    sourcesRef.current = next;
    setSources(next);
  }, []);

  const storePageList = useCallback((next: PageEntry[]) => {
    pageListRef.current = next;
    setPageList(next);
    setPageCount(next.length);
  }, []);

  const storeClipboard = useCallback((next: PageEntry[]) => {
    clipboardRef.current = next;
    setClipboard(next);
  }, []);

  const storeSelection = useCallback((next: Set<string>) => {
    selectionRef.current = next;
    setSelectedPageIds(next);
  }, []);

  /** Keeps only the sources in the set; replaces the list only when it shrinks. */
  const pruneSources = useCallback(
    (ids: Set<string>) => {
      const kept = sourcesRef.current.filter((s) => ids.has(s.id));
      if (kept.length !== sourcesRef.current.length) storeSources(kept);
    },
    [storeSources],
  );

  const replaceDocuments = useCallback(
    (nextSources: PdfSource[], nextList: PageEntry[]) => {
      storeSources(nextSources);
      storePageList(nextList);
      storeSelection(new Set());
      setSelectionAnchorId(null);
      storeClipboard([]);
    },
    [storeSources, storePageList, storeSelection, storeClipboard],
  );

  const extendDocuments = useCallback(
    (nextSources: PdfSource[], nextList: PageEntry[]) => {
      storeSources(nextSources);
      storePageList(nextList);
    },
    [storeSources, storePageList],
  );

  const setSelection = useCallback(
    (ids: Set<string>, anchor: string | null) => {
      storeSelection(ids);
      if (anchor !== null) setSelectionAnchorId(anchor);
    },
    [storeSelection],
  );

  const selectAll = useCallback(() => {
    storeSelection(new Set(pageListRef.current.map((e) => e.id)));
  }, [storeSelection]);

  const discardClipboard = useCallback(() => {
    if (clipboardRef.current.length === 0) return;
    storeClipboard([]);
    pruneSources(collectSourceIds(pageListRef.current));
  }, [storeClipboard, pruneSources]);

  const cutSelection = useCallback(() => {
    if (selectionRef.current.size === 0) return;
    const result = cutSelected(pageListRef.current, selectionRef.current);
    if (result.clipboard.length === 0) return;
    storePageList(result.pageList);
    storeClipboard(result.clipboard);
    pruneSources(result.usedSourceIds);
    storeSelection(new Set());
    setSelectionAnchorId(null);
  }, [storePageList, storeClipboard, pruneSources, storeSelection]);

  const insertClipboardAt = useCallback(
    (index: number) => {
      const cut = clipboardRef.current;
      if (cut.length === 0) return;
      const before = pageListRef.current;
      const at = Math.min(before.length, Math.max(0, index));
      const next = insertClipboard(before, cut, at);
      storePageList(next);
      storeClipboard([]);
      pruneSources(collectSourceIds(next));
      storeSelection(new Set(cut.map((e) => e.id)));
      setSelectionAnchorId(cut[0].id);
      navigateRef.current(Math.min(next.length, Math.max(1, at + 1)));
    },
    [storePageList, storeClipboard, pruneSources, storeSelection],
  );

  const rotateSelection = useCallback(() => {
    if (selectionRef.current.size === 0) return;
    const next = rotateSelected(pageListRef.current, selectionRef.current);
    if (next !== pageListRef.current) storePageList(next);
  }, [storePageList]);

  const flushMoveSteps = useCallback(() => {
    pendingFrame.current = null;
    const steps = pendingSteps.current;
    pendingSteps.current = 0;
    const selected = selectionRef.current;
    if (steps === 0 || selected.size === 0) return;
    const before = pageListRef.current;
    const next = moveSelectedBy(before, selected, steps);
    if (pageIdsKey(next) === pageIdsKey(before)) return;
    storePageList(next);
    navigateRef.current(next.findIndex((e) => selected.has(e.id)) + 1);
  }, [storePageList]);

  /** Key repeats and clicks within one frame become one move of several steps. */
  const queueMoveStep = useCallback(
    (step: number) => {
      if (selectionRef.current.size === 0 || !step) return;
      pendingSteps.current += Math.sign(step);
      if (pendingFrame.current === null) pendingFrame.current = requestAnimationFrame(flushMoveSteps);
    },
    [flushMoveSteps],
  );

  useEffect(
    () => () => {
      if (pendingFrame.current !== null) cancelAnimationFrame(pendingFrame.current);
      pendingFrame.current = null;
    },
    [],
  );

  const canMoveUp = useMemo(() => canMoveSelection(pageList, selectedPageIds, -1), [pageList, selectedPageIds]);
  const canMoveDown = useMemo(() => canMoveSelection(pageList, selectedPageIds, 1), [pageList, selectedPageIds]);

  return {
    sources,
    pageList,
    pageCount,
    selectedPageIds,
    selectionAnchorId,
    clipboard,
    canMoveUp,
    canMoveDown,
    sourcesRef,
    pageListRef,
    clipboardRef,
    selectionRef,
    setPageCount,
    replaceDocuments,
    extendDocuments,
    setSelection,
    selectAll,
    discardClipboard,
    cutSelection,
    insertClipboardAt,
    rotateSelection,
    queueMoveStep,
  };
}
