// The left column: the caption with the Organize toggle and the tool's
// options, the scrolling page rail, and the foot with Add PDF, the organise
// buttons and the last success message.
import type { ReactNode, RefObject } from "react";

export interface LeftRailProps {
  pageCount: number;
  hasDocument: boolean;
  organizeActive: boolean;
  onToggleOrganize: () => void;
  toolOptions: ReactNode;
  scrollRef: RefObject<HTMLDivElement | null>;
  children: ReactNode;
  opening: boolean;
  onAddPdf: () => void;
  organiseButtons: ReactNode;
  statusMessage: string;
}

export function LeftRail(props: LeftRailProps) {
  return (
    <aside className="flex w-48 shrink-0 flex-col border-r border-gray-200 bg-gray-50">
      <div className="shrink-0 border-b border-gray-200 bg-white px-3 py-2">
        <div className="flex items-center justify-between gap-2">
          <span className="text-[10px] font-semibold tracking-wide text-gray-500 uppercase">
            Pages
            {props.pageCount > 0 && <span className="ml-1 font-normal text-gray-400">({props.pageCount})</span>}
          </span>
          <button
            type="button"
            title="Cut pages out, then Insert here between thumbs"
            aria-pressed={props.organizeActive}
            disabled={!props.hasDocument}
            onClick={props.onToggleOrganize}
            className={`rounded-md border px-2 py-0.5 text-[10px] font-semibold transition-colors disabled:cursor-not-allowed disabled:opacity-40 ${
              props.organizeActive
                ? "border-teal-700 bg-teal-700 text-white"
                : "border-teal-600 bg-white text-teal-700 enabled:hover:bg-teal-50"
            }`}
          >
            Organize
          </button>
        </div>
        {props.toolOptions}
      </div>

      <div
        ref={props.scrollRef}
        className="sm-scroll flex min-h-0 flex-1 flex-col overflow-x-hidden overflow-y-auto overscroll-contain p-2"
      >
        {props.children}
      </div>

      <div className="flex shrink-0 flex-col gap-2 border-t border-gray-100 p-3">
        <button
          type="button"
          disabled={props.opening}
          onClick={props.onAddPdf}
          className="w-full rounded-md border border-teal-200 bg-teal-50 px-2 py-1.5 text-xs font-medium text-teal-800 transition-colors enabled:hover:bg-teal-100 disabled:cursor-not-allowed disabled:opacity-50"
        >
          Add PDF
        </button>
        {props.organiseButtons}
        {props.statusMessage !== "" && (
          <p className="rounded bg-gray-50 px-2 py-1.5 text-xs break-words text-gray-600">{props.statusMessage}</p>
        )}
      </div>
    </aside>
  );
}
