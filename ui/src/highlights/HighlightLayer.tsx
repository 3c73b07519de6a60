// Draws the highlights of one page and lets the user select and remove them.
import type { MouseEvent } from "react";
import type { HighlightEntry, NormRect } from "../edits/types";
import { coercePaletteId, paletteEntry } from "../edits/values";
import { toPixelRect } from "../edits/geometry";
import { boundingBox, highlightRects } from "../edits/highlightEntries";

export interface HighlightLayerProps {
  pageNumber: number;
  /** The page slot's size in CSS pixels. */
  width: number;
  height: number;
  highlights: HighlightEntry[];
  selectedId: string | null;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
}

/** The top right corner of the rectangles' bounding box, where the remove
 * button goes. */
export function deleteButtonAnchor(rects: readonly NormRect[]): { x: number; y: number } | null {
  const box = boundingBox(rects);
  return box ? { x: box.x + box.w, y: box.y } : null;
}

const deleteButtonPx = 20;

function pixelStyle(rect: NormRect, width: number, height: number) {
  const p = toPixelRect(rect, width, height);
  return { left: p.left, top: p.top, width: p.width, height: p.height };
}

export function HighlightLayer({ pageNumber, width, height, highlights, selectedId, onSelect, onDelete }: HighlightLayerProps) {
  const own = highlights.filter((h) => h.pageNumber === pageNumber);
  if (own.length === 0) return null;
  const stop = (event: MouseEvent, then: () => void) => {
    event.stopPropagation();
    then();
  };
  return (
    <div className="sm-highlights contents">
      {own.map((highlight) => {
        const rects = highlightRects(highlight);
        if (rects.length === 0) return null;
        const color = coercePaletteId(highlight.color);
        const row = paletteEntry(color);
        const selected = highlight.id === selectedId;
        const box = selected ? boundingBox(rects) : null;
        const anchor = selected ? deleteButtonAnchor(rects) : null;
        return (
          <div key={highlight.id} className="contents" data-highlight={highlight.id} data-highlight-color={color}>
            {rects.map((rect, i) => (
              <div
                key={i}
                className="absolute z-[3] cursor-pointer mix-blend-multiply"
                style={{ ...pixelStyle(rect, width, height), background: row.css, pointerEvents: "auto" }}
                title={`${row.label} highlight — click to select`}
                onClick={(event) => stop(event, () => onSelect(highlight.id))}
              />
            ))}
            {box && (
              <div
                className={`pointer-events-none absolute z-[4] rounded-sm ring-2 ${row.ring}`}
                style={pixelStyle(box, width, height)}
              />
            )}
            {anchor && (
              <button
                type="button"
                data-delete
                title="Remove highlight"
                className="absolute z-[4] flex items-center justify-center rounded-full bg-red-600 text-xs leading-none text-white shadow hover:bg-red-700"
                style={{
                  left: anchor.x * width + 10,
                  top: anchor.y * height - deleteButtonPx / 2,
                  width: deleteButtonPx,
                  height: deleteButtonPx,
                  pointerEvents: "auto",
                }}
                onClick={(event) => stop(event, () => onDelete(highlight.id))}
              >
                ×
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}
