// The redactions of one page, and drawing new ones with the redaction tool.
// Redactions are neither moved nor resized.
import type { RedactionFields } from "../edits/editModel";
import { toNormRect, toPixelRect, type PixelRect } from "../edits/geometry";
import type { RedactionEntry } from "../edits/types";
import { placeRedaction } from "./placement";
import { PlacingLayer } from "./PlacingLayer";
import { DeleteButton } from "./SelectionFrame";

export interface RedactionLayerProps {
  pageNumber: number;
  width: number;
  height: number;
  redactions: RedactionEntry[];
  placeMode: boolean;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
  onCreate: (fields: RedactionFields) => void;
}

export function RedactionLayer({
  pageNumber,
  width,
  height,
  redactions,
  placeMode,
  selectedId,
  onSelect,
  onDelete,
  onCreate,
}: RedactionLayerProps) {
  const onPage = redactions.filter((r) => r.pageNumber === pageNumber);
  if (!placeMode && onPage.length === 0) return null;

  const commit = (drawn: PixelRect) => {
    const rect = placeRedaction(drawn, width, height);
    if (rect) onCreate({ pageNumber, ...toNormRect(rect, width, height) });
  };

  return (
    <PlacingLayer
      className="sm-redactions"
      placeMode={placeMode}
      width={width}
      height={height}
      zIndex={4}
      itemSelector="[data-redaction]"
      draftClassName="bg-black/90"
      onCommit={commit}
    >
      {onPage.map((redaction) => {
        const selected = redaction.id === selectedId;
        return (
          <div
            key={redaction.id}
            data-redaction={redaction.id}
            title="Redaction — Delete to remove before export"
            className={`absolute z-[4] bg-black ${selected ? "ring-2 ring-red-500" : ""}`}
            style={toPixelRect(redaction, width, height)}
            onClick={(event) => {
              event.stopPropagation();
              onSelect(redaction.id);
            }}
          >
            {selected && <DeleteButton title="Delete" onDelete={() => onDelete(redaction.id)} />}
          </div>
        );
      })}
    </PlacingLayer>
  );
}
