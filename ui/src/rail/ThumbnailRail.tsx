// The page rail: one slot per position, and in organise mode with cut pages
// an insert bar between the slots.
import type { MouseEvent, RefObject } from "react";
import { selectionAfterClick } from "../model/selection";
import type { PageEntry } from "../model/types";
import { InsertBar } from "./InsertBar";
import { PageThumbnail } from "./PageThumbnail";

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

export function ThumbnailRail({
  totalPages,
  activePage,
  enabled,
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
      <div className="mx-auto w-full max-w-[108px] py-2">
        <InsertBar label={insertLabel} onClick={() => onInsertClipboard!(0)} />
        <p className="text-center text-[10px] text-gray-400">All pages cut — insert to restore, or discard</p>
      </div>
    );
  }

  const slots = [];
  for (let index = 0; index < totalPages; index += 1) {
    const entry = pageList?.[index];
    const position = index + 1;
    slots.push(
      <div key={entry?.id ?? position} className={`mx-auto w-full max-w-[108px] shrink-0 ${insertMode ? "h-[208px]" : "h-[180px]"}`}>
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
  return (
    <>
      {slots}
      {insertMode && (
        <div className="mx-auto w-full max-w-[108px]">
          <InsertBar label={insertLabel} onClick={() => onInsertClipboard!(totalPages)} />
        </div>
      )}
    </>
  );
}
