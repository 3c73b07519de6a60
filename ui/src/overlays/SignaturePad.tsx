// One signature: a pad the user draws strokes in with the pointer, moved
// and scaled through its selection frame with its strokes.
import { useRef, useState, type PointerEvent } from "react";
import { fitMinPx, pointerToLocal, rescaleStrokes, strokeWidthFor, toPixelRect } from "../edits/geometry";
import type { InkPoint, SignatureEntry } from "../edits/types";
import { SelectionFrame } from "./SelectionFrame";
import { padPointToPage, strokePath } from "./signaturePath";
import { releaseQuietly } from "./usePlaceDraft";
import { useBoxTransform } from "./useBoxTransform";

export interface SignaturePadProps {
  sig: SignatureEntry;
  pageWidth: number;
  pageHeight: number;
  selected: boolean;
  onSelect: (id: string) => void;
  onChange: (entry: SignatureEntry) => void;
  onDelete: (id: string) => void;
}

const frameParts = "[data-delete], [data-move], [data-resize]";

export function SignaturePad({ sig, pageWidth, pageHeight, selected, onSelect, onChange, onDelete }: SignaturePadProps) {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const strokeRef = useRef<InkPoint[] | null>(null);
  const [drawing, setDrawing] = useState<InkPoint[] | null>(null);
  const pad = toPixelRect(sig, pageWidth, pageHeight);

  const transform = useBoxTransform({
    rootRef,
    pageWidth,
    pageHeight,
    getBox: () => sig,
    onTransform: (next, orig) =>
      onChange({
        ...sig,
        x: next.x,
        y: next.y,
        w: next.w,
        h: next.h,
        strokes: rescaleStrokes(orig.strokes, orig, next),
        strokeWidth: strokeWidthFor(next.w, next.h),
      }),
    minW: fitMinPx / Math.max(1, pageWidth),
    minH: fitMinPx / Math.max(1, pageHeight),
  });

  const pointAt = (event: PointerEvent<HTMLElement>): InkPoint => {
    const local = rootRef.current
      ? pointerToLocal(rootRef.current, event.clientX, event.clientY, pad.width, pad.height)
      : { x: 0, y: 0 };
    return padPointToPage(local, sig, pad.width, pad.height);
  };

  const setStroke = (stroke: InkPoint[] | null) => {
    strokeRef.current = stroke;
    setDrawing(stroke);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || transform.isTransforming()) return;
    if ((event.target as Element).closest?.(frameParts)) return;
    event.preventDefault();
    event.stopPropagation();
    onSelect(sig.id);
    try {
      rootRef.current?.setPointerCapture(event.pointerId);
    } catch {
      // Without a capture the stroke follows moves over the pad only.
    }
    setStroke([pointAt(event)]);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const stroke = strokeRef.current;
    if (!stroke) return transform.onPointerMove(event);
    event.preventDefault();
    setStroke([...stroke, pointAt(event)]);
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const stroke = strokeRef.current;
    if (!stroke) return transform.onPointerUp(event);
    setStroke(null);
    releaseQuietly(rootRef.current, event.pointerId);
    if (stroke.length >= 2) onChange({ ...sig, strokes: [...sig.strokes, stroke] });
  };

  const penWidth = (sig.strokeWidth || strokeWidthFor(sig.w, sig.h)) * Math.min(pageWidth, pageHeight);
  const paths = [...sig.strokes, ...(drawing ? [drawing] : [])]
    .filter((stroke) => stroke.length > 0)
    .map((stroke) => strokePath(stroke, sig, pad.width, pad.height));

  return (
    <div
      ref={rootRef}
      data-signature={sig.id}
      title={selected ? "Draw inside · drag edges to move · corners to scale" : "Click to select"}
      className={`sm-sign-pad absolute touch-none ${
        selected ? "bg-white/50 ring-2 ring-indigo-500" : "bg-white/30 ring-1 ring-indigo-300/80"
      }`}
      style={{ ...pad, zIndex: selected ? 6 : 5 }}
      onClick={(event) => {
        event.stopPropagation();
        onSelect(sig.id);
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      <svg className="pointer-events-none absolute inset-0 h-full w-full overflow-visible" aria-hidden="true">
        {paths.map((d, i) => (
          <path
            key={i}
            d={d}
            fill="none"
            stroke="#000000"
            strokeWidth={penWidth}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        ))}
      </svg>
      <SelectionFrame
        selected={selected}
        accentClass="bg-indigo-500"
        deleteTitle="Delete signature"
        onMovePointerDown={(event) => {
          onSelect(sig.id);
          transform.startMove(event);
        }}
        onResizePointerDown={(event, handle) => {
          onSelect(sig.id);
          transform.startResize(event, handle);
        }}
        onDelete={() => onDelete(sig.id)}
      />
    </div>
  );
}
