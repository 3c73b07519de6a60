// The signatures of one page, and placing new signature pads with the
// signature tool.
import type { SignatureFields } from "../edits/editModel";
import { strokeWidthFor, toNormRect, type PixelRect } from "../edits/geometry";
import type { SignatureEntry } from "../edits/types";
import { placeSignature } from "./placement";
import { PlacingLayer } from "./PlacingLayer";
import { SignaturePad } from "./SignaturePad";

export interface SignatureLayerProps {
  pageNumber: number;
  width: number;
  height: number;
  signatures: SignatureEntry[];
  placeMode: boolean;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
  onCreate: (fields: SignatureFields) => void;
  onChange: (entry: SignatureEntry) => void;
}

export function SignatureLayer({
  pageNumber,
  width,
  height,
  signatures,
  placeMode,
  selectedId,
  onSelect,
  onDelete,
  onCreate,
  onChange,
}: SignatureLayerProps) {
  const onPage = signatures.filter((s) => s.pageNumber === pageNumber);
  if (!placeMode && onPage.length === 0) return null;

  const commit = (drawn: PixelRect) => {
    const rect = placeSignature(drawn, width, height);
    if (!rect) return;
    const box = toNormRect(rect, width, height);
    onCreate({ pageNumber, ...box, strokes: [], strokeWidth: strokeWidthFor(box.w, box.h) });
  };

  return (
    <PlacingLayer
      className="sm-signatures"
      placeMode={placeMode}
      width={width}
      height={height}
      zIndex={5}
      itemSelector="[data-signature]"
      draftClassName="border border-dashed border-indigo-500 bg-indigo-500/10"
      onCommit={commit}
    >
      {onPage.map((sig) => (
        <SignaturePad
          key={sig.id}
          sig={sig}
          pageWidth={width}
          pageHeight={height}
          selected={sig.id === selectedId}
          onSelect={onSelect}
          onChange={onChange}
          onDelete={onDelete}
        />
      ))}
    </PlacingLayer>
  );
}
