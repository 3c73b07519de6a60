// The page rail: a virtualised column of thumbnails in the shell's scroll
// container, following the current page (or the organise selection), with
// insert bars between the slots while cut pages wait.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type RefObject } from "react";
import { selectionAfterClick } from "../model/selection";
import type { PageEntry } from "../model/types";
import { pageWindowFromScroll, sameWindow, type PageWindow } from "../render/pageWindow";
import { InsertBar } from "./InsertBar";
import { PageThumbnail } from "./PageThumbnail";
import { insertBandHeight, insertSlotHeight, railFollowPage, railScrollTarget, railSlotHeight } from "./railScroll";

export interface ThumbnailRailProps {
  totalPages: number;
  activePage: number;
  enabled: boolean;
  scrollRootRef?: RefObject<HTMLDivElement | null>;
  mountRadius?: number;
  onPageClick: (page: number) => void;
  organizeMode?: boolean;
  pageList?: PageEntry[];
  selectedPageIds?: ReadonlySet<string>;
  selectionAnchorId?: string | null;
  onSelectionChange?: (ids: Set<string>, anchor: string | null) => void;
  clipboardCount?: number;
  onInsertClipboard?: (index: number) => void;
}

const noSelection: ReadonlySet<string> = new Set();
const refreshAfterScrollMs = 32;

export function ThumbnailRail({
  totalPages,
  activePage,
  enabled,
  scrollRootRef,
  mountRadius = 12,
  onPageClick,
  organizeMode = false,
  pageList,
  selectedPageIds = noSelection,
  selectionAnchorId = null,
  onSelectionChange,
  clipboardCount = 0,
  onInsertClipboard,
}: ThumbnailRailProps) {
  const insertMode = organizeMode && clipboardCount > 0 && onInsertClipboard !== undefined;
  const insertLabel = clipboardCount > 1 ? `Insert ${clipboardCount} here` : "Insert here";
  const slotHeight = insertMode ? insertSlotHeight : railSlotHeight;

  const [mounted, setMounted] = useState<PageWindow>(() => ({
    start: 0,
    end: Math.min(20, Math.max(0, totalPages - 1)),
  }));

  const geometry = useRef({ slotHeight, totalPages, mountRadius });
  geometry.current = { slotHeight, totalPages, mountRadius };

  const refreshWindow = useCallback(() => {
    const root = scrollRootRef?.current;
    if (!root) return;
    const { slotHeight: height, totalPages: count, mountRadius: radius } = geometry.current;
    const next = pageWindowFromScroll(root.scrollTop, root.clientHeight, height, count, radius);
    setMounted((previous) => (sameWindow(previous, next) ? previous : next));
  }, [scrollRootRef]);

  useLayoutEffect(refreshWindow, [refreshWindow, totalPages, insertMode]);

  useEffect(() => {
    const root = scrollRootRef?.current;
    if (!root) return;
    let frame: number | null = null;
    const onScroll = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        refreshWindow();
      });
    };
    root.addEventListener("scroll", onScroll, { passive: true });
    const observer = new ResizeObserver(() => refreshWindow());
    observer.observe(root);
    return () => {
      root.removeEventListener("scroll", onScroll);
      observer.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [scrollRootRef, refreshWindow]);

  const lastScrolledTo = useRef<number | null>(null);
  const pendingRefresh = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (pendingRefresh.current !== null) clearTimeout(pendingRefresh.current);
    },
    [],
  );

  const scrollToPage = useCallback(
    (page: number) => {
      const root = scrollRootRef?.current;
      const { slotHeight: height, totalPages: count } = geometry.current;
      if (!root || count <= 0 || page < 1 || page > count) return;
      const target = railScrollTarget(page, height, root);
      if (target === null) return;
      root.scrollTop = target;
      if (pendingRefresh.current !== null) clearTimeout(pendingRefresh.current);
      pendingRefresh.current = window.setTimeout(() => {
        pendingRefresh.current = null;
        refreshWindow();
      }, refreshAfterScrollMs);
    },
    [scrollRootRef, refreshWindow],
  );

  const followPage = enabled && totalPages > 0 ? railFollowPage(organizeMode, activePage, pageList, selectedPageIds) : null;
  useEffect(() => {
    if (followPage === null || followPage === lastScrolledTo.current) return;
    lastScrolledTo.current = followPage;
    scrollToPage(followPage);
  }, [followPage, scrollToPage]);

  const clickPage = (position: number, event: MouseEvent<HTMLButtonElement>) => {
    if (!organizeMode || !pageList) {
      onPageClick(position);
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    const entry = pageList[position - 1];
    if (!entry) return;
    const change = selectionAfterClick(pageList, selectedPageIds, selectionAnchorId, entry.id, event);
    onSelectionChange?.(change.ids, change.anchor);
    if (change.navigate) onPageClick(position);
  };

  if (totalPages <= 0) {
    if (!insertMode) return null;
    return (
      <div className="mx-auto w-full max-w-[108px] shrink-0 py-2">
        <InsertBar label={insertLabel} onClick={() => onInsertClipboard!(0)} />
        <p className="text-center text-[10px] text-gray-400">All pages cut — insert to restore, or discard</p>
      </div>
    );
  }

  const last = totalPages - 1;
  const start = Math.min(mounted.start, last);
  const end = Math.min(mounted.end, last);
  const reachesEnd = end === last;
  const slots = [];
  for (let index = start; index <= end; index += 1) {
    const entry = pageList?.[index];
    const position = index + 1;
    slots.push(
      <div key={entry?.id ?? position} className="mx-auto w-full max-w-[108px] shrink-0" style={{ height: slotHeight }}>
        {insertMode && <InsertBar label={insertLabel} onClick={() => onInsertClipboard!(index)} />}
        <PageThumbnail
          pageNumber={position}
          pageEntry={entry}
          isActive={!organizeMode && position === activePage}
          isSelected={organizeMode && entry !== undefined && selectedPageIds.has(entry.id)}
          organizeMode={organizeMode}
          enabled={enabled}
          onClick={(event) => clickPage(position, event)}
        />
      </div>,
    );
  }
  const bottomSpace = reachesEnd ? 0 : (totalPages - end - 1) * slotHeight + (insertMode ? insertBandHeight : 0);
  return (
    <>
      <div aria-hidden="true" className="shrink-0" style={{ height: start * slotHeight }} />
      {slots}
      {reachesEnd && insertMode && (
        <div className="mx-auto w-full max-w-[108px] shrink-0">
          <InsertBar label={insertLabel} onClick={() => onInsertClipboard!(totalPages)} />
        </div>
      )}
      <div aria-hidden="true" className="shrink-0" style={{ height: bottomSpace }} />
    </>
  );
}
