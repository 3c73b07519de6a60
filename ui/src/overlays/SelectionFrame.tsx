// The frame of a selected item: edge strips that move it, corner handles
// that scale it and a button that deletes it.
import type { CSSProperties, PointerEvent } from "react";
import type { ResizeHandle } from "../edits/geometry";

export interface ResizeHandleEntry {
  id: ResizeHandle;
  style: CSSProperties;
}

const handleOffset = -6;

/** Each handle is centred on its corner; nw and se scale along one
 * diagonal, ne and sw along the other. */
export const resizeHandles: readonly ResizeHandleEntry[] = [
  { id: "nw", style: { left: handleOffset, top: handleOffset, cursor: "nwse-resize" } },
  { id: "ne", style: { right: handleOffset, top: handleOffset, cursor: "nesw-resize" } },
  { id: "sw", style: { left: handleOffset, bottom: handleOffset, cursor: "nesw-resize" } },
  { id: "se", style: { right: handleOffset, bottom: handleOffset, cursor: "nwse-resize" } },
];

export const edgeStripPx = 10;

const strips: CSSProperties[] = [
  { left: 0, right: 0, top: 0, height: edgeStripPx },
  { left: 0, right: 0, bottom: 0, height: edgeStripPx },
  { left: 0, top: 0, bottom: 0, width: edgeStripPx },
  { right: 0, top: 0, bottom: 0, width: edgeStripPx },
];

export interface SelectionFrameProps {
  selected: boolean;
  accentClass?: string;
  onMovePointerDown: (event: PointerEvent<HTMLElement>) => void;
  onResizePointerDown: (event: PointerEvent<HTMLElement>, handle: ResizeHandle) => void;
  onDelete: () => void;
  deleteTitle?: string;
}

export function SelectionFrame({
  selected,
  accentClass = "bg-blue-500",
  onMovePointerDown,
  onResizePointerDown,
  onDelete,
  deleteTitle = "Delete",
}: SelectionFrameProps) {
  if (!selected) return null;
  return (
    <>
      {strips.map((style, i) => (
        <div
          key={i}
          data-move=""
          title="Drag edge to move"
          className="absolute z-[1] cursor-move touch-none"
          style={style}
          onPointerDown={onMovePointerDown}
        />
      ))}
      {resizeHandles.map((handle) => (
        <div
          key={handle.id}
          data-resize={handle.id}
          title="Drag to scale"
          className={`absolute z-[2] h-3 w-3 touch-none rounded-[2px] border border-white shadow ${accentClass}`}
          style={handle.style}
          onPointerDown={(event) => onResizePointerDown(event, handle.id)}
        />
      ))}
      <DeleteButton title={deleteTitle} onDelete={onDelete} />
    </>
  );
}

/** The round red "×" beyond an item's top right corner. */
export function DeleteButton({ title, onDelete }: { title: string; onDelete: () => void }) {
  return (
    <button
      type="button"
      data-delete=""
      title={title}
      aria-label={title}
      className="absolute z-[3] flex h-5 w-5 items-center justify-center rounded-full bg-red-600 text-sm leading-none text-white shadow hover:bg-red-700"
      style={{ left: "calc(100% + 10px)", top: -10 }}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        onDelete();
      }}
    >
      ×
    </button>
  );
}
