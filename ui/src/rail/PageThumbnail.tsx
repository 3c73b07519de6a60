// One slot of the rail: the page's picture box and its number.
import type { MouseEvent } from "react";
import { entryQuadrant } from "../model/pageList";
import type { PageEntry } from "../model/types";

export const defaultThumbAspect = 8.5 / 11;

export interface PageThumbnailProps {
  pageNumber: number;
  pageEntry?: PageEntry;
  isActive: boolean;
  isSelected?: boolean;
  organizeMode?: boolean;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  enabled?: boolean;
}

export function PageThumbnail({
  pageNumber,
  pageEntry,
  isActive,
  isSelected = false,
  organizeMode = false,
  onClick,
}: PageThumbnailProps) {
  const turned = entryQuadrant(pageEntry) % 180 !== 0;
  const aspect = turned ? 1 / defaultThumbAspect : defaultThumbAspect;
  const frame = isSelected
    ? "ring-2 ring-teal-600 ring-offset-2 shadow-md"
    : isActive
      ? "ring-2 ring-blue-500 ring-offset-2 shadow-md"
      : "hover:ring-1 hover:ring-gray-300";
  const label = isSelected
    ? "bg-teal-700 text-white"
    : isActive
      ? "bg-blue-600 text-white"
      : "bg-gray-100 text-gray-500 group-hover:bg-gray-200";
  return (
    <div
      data-thumb-page={pageNumber}
      data-page-id={pageEntry?.id}
      className="mx-auto flex h-[180px] w-full max-w-[108px] flex-col items-center"
    >
      <button
        type="button"
        draggable={false}
        onClick={onClick}
        className={`group flex w-full flex-col items-center gap-1 ${organizeMode ? "cursor-pointer" : ""}`}
      >
        <span className={`block w-full rounded p-0.5 ${frame}`}>
          <span
            className="block w-full rounded border border-gray-200 bg-linear-to-b from-gray-100 to-gray-200 shadow-sm"
            style={{ aspectRatio: aspect }}
          />
        </span>
        <span className={`rounded px-1.5 text-center text-[10px] font-semibold tabular-nums ${label}`}>
          {pageNumber}
        </span>
      </button>
    </div>
  );
}
