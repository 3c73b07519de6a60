// One placed image, shown whole inside its box; its corners scale it at
// the image's own proportions.
import { useRef } from "react";
import { fitMinPx, toPixelRect } from "../edits/geometry";
import type { ImageEntry } from "../edits/types";
import { SelectionFrame } from "./SelectionFrame";
import { useBoxTransform } from "./useBoxTransform";

export interface PlacedImageProps {
  image: ImageEntry;
  pageWidth: number;
  pageHeight: number;
  selected: boolean;
  onSelect: (id: string) => void;
  onChange: (entry: ImageEntry) => void;
  onDelete: (id: string) => void;
}

/** The box's w / h in page fractions that shows the image undistorted. */
export function imageBoxAspect(image: ImageEntry, pageWidth: number, pageHeight: number): number | null {
  if (image.naturalWidth > 0 && image.naturalHeight > 0 && pageWidth > 0 && pageHeight > 0) {
    return (pageHeight / pageWidth) * (image.naturalWidth / image.naturalHeight);
  }
  return image.w > 0 && image.h > 0 ? image.w / image.h : null;
}

export function PlacedImage({ image, pageWidth, pageHeight, selected, onSelect, onChange, onDelete }: PlacedImageProps) {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const transform = useBoxTransform({
    rootRef,
    pageWidth,
    pageHeight,
    getBox: () => image,
    onTransform: (next) => onChange({ ...image, x: next.x, y: next.y, w: next.w, h: next.h }),
    minW: fitMinPx / Math.max(1, pageWidth),
    minH: fitMinPx / Math.max(1, pageHeight),
    aspect: imageBoxAspect(image, pageWidth, pageHeight),
  });

  return (
    <div
      ref={rootRef}
      data-page-image={image.id}
      className={`absolute ${selected ? "ring-2 ring-emerald-500" : "ring-1 ring-emerald-400/70"}`}
      style={{ ...toPixelRect(image, pageWidth, pageHeight), zIndex: selected ? 5 : 4 }}
      onClick={(event) => {
        event.stopPropagation();
        onSelect(image.id);
      }}
      onPointerMove={transform.onPointerMove}
      onPointerUp={transform.onPointerUp}
      onPointerCancel={transform.onPointerUp}
    >
      <div className="absolute inset-0 overflow-hidden">
        <img
          src={`data:${image.mime};base64,${image.dataBase64}`}
          alt=""
          draggable={false}
          className="pointer-events-none h-full w-full object-contain select-none"
        />
      </div>
      <SelectionFrame
        selected={selected}
        accentClass="bg-emerald-500"
        deleteTitle="Delete image"
        onMovePointerDown={(event) => {
          onSelect(image.id);
          transform.startMove(event);
        }}
        onResizePointerDown={(event, handle) => {
          onSelect(image.id);
          transform.startResize(event, handle);
        }}
        onDelete={() => onDelete(image.id)}
      />
    </div>
  );
}
