// The list of all highlights under the Highlights button: colour chips that
// filter it, one row per highlight in reading order, a click jumps to it.
import { useEffect, useRef, useState } from "react";
import type { HighlightEntry } from "../edits/types";
import { coercePaletteId, paletteEntry } from "../edits/values";
import { chipState, chipTitle, panelRows, presentColors } from "./panelRows";

export interface HighlightsPanelProps {
  open: boolean;
  onClose: () => void;
  highlights: HighlightEntry[];
  selectedId: string | null;
  onJump: (highlight: HighlightEntry) => void;
}

const chipLook = {
  pressed: "border-gray-900 bg-gray-900 text-white",
  plain: "border-gray-200 bg-white text-gray-700 hover:bg-gray-50",
  greyed: "border-gray-200 bg-white text-gray-400 opacity-60 hover:opacity-100",
};

export function HighlightsPanel({ open, onClose, highlights, selectedId, onJump }: HighlightsPanelProps) {
  const [filter, setFilter] = useState<ReadonlySet<string>>(() => new Set());
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onCloseRef.current();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [open]);

  if (!open) return null;

  const colors = presentColors(highlights);
  const rows = panelRows(highlights, filter);
  const toggle = (id: string) =>
    setFilter((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <div
      role="dialog"
      aria-label="All highlights"
      className="absolute top-full right-0 z-40 mt-1.5 w-80 max-w-[calc(100vw-1.5rem)] rounded-lg border border-gray-200 bg-white shadow-xl"
    >
      <div className="flex items-start justify-between gap-2 border-b border-gray-100 px-3 py-2">
        <div className="min-w-0">
          <div className="text-sm font-semibold text-gray-900">Highlights</div>
          <div className="text-[11px] text-gray-500">
            {highlights.length > 0
              ? `${rows.length} shown · ${highlights.length} total · saved with Export`
              : "No highlights yet — use the Highlight tool"}
          </div>
        </div>
        <button
          type="button"
          title="Close (Esc)"
          onClick={onClose}
          className="rounded px-1.5 py-0.5 text-sm text-gray-500 hover:bg-gray-100 hover:text-gray-900"
        >
          ✕
        </button>
      </div>

      {colors.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 border-b border-gray-100 px-3 py-2">
          <span className="text-[10px] font-semibold tracking-wide text-gray-500 uppercase">Color</span>
          {colors.map((row) => {
            const state = chipState(row.id, filter);
            return (
              <button
                key={row.id}
                type="button"
                aria-pressed={state === "pressed"}
                title={chipTitle(state, row.label)}
                onClick={() => toggle(row.id)}
                className={`inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-[11px] ${chipLook[state]}`}
              >
                <span className="h-2.5 w-2.5 rounded-full" style={{ background: row.css }} />
                {row.label}
              </button>
            );
          })}
          {filter.size > 0 && (
            <button
              type="button"
              onClick={() => setFilter(new Set())}
              className="ml-auto text-[11px] text-blue-600 underline hover:text-blue-800"
            >
              Clear
            </button>
          )}
        </div>
      )}

      <div className="sm-scroll max-h-72 overflow-y-auto p-1.5">
        {rows.map((highlight, i) => {
          const row = paletteEntry(coercePaletteId(highlight.color));
          return (
            <button
              key={highlight.id}
              type="button"
              data-highlight-row={highlight.id}
              onClick={() => onJump(highlight)}
              className={`flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left ${
                highlight.id === selectedId ? "bg-amber-100" : "hover:bg-gray-50"
              }`}
            >
              <span className="h-8 w-1.5 shrink-0 rounded-full" style={{ background: row.css }} />
              <span className="min-w-0">
                <span className="block text-xs font-medium text-gray-900">
                  Page {highlight.pageNumber} · {row.label}
                </span>
                <span className="block text-[11px] text-gray-500">Highlight {i + 1}</span>
              </span>
            </button>
          );
        })}
        {highlights.length > 0 && rows.length === 0 && (
          <div className="px-2 py-3 text-center text-xs text-gray-500">No highlights match the color filter</div>
        )}
      </div>
    </div>
  );
}
