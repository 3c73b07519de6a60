// One text box: a multi-line field on the page that grows with its text,
// moved and resized through its selection frame.
import { useLayoutEffect, useRef } from "react";
import { growTextBox, sameBox, toNormRect, toPixelRect, fitMinPx, type ContentMeasure } from "../edits/geometry";
import type { TextBoxEntry } from "../edits/types";
import {
  coerceBackground,
  coerceTextSize,
  defaultTextColor,
  fontPxOf,
  isLightColor,
  normalizeHexColor,
} from "../edits/values";
import { SelectionFrame } from "./SelectionFrame";
import { useBoxTransform } from "./useBoxTransform";

/** No more automatic fits than this for one text of a box. */
export const maxAutoFits = 8;

export interface TextBoxItemProps {
  box: TextBoxEntry;
  pageWidth: number;
  pageHeight: number;
  selected: boolean;
  onSelect: (id: string) => void;
  onChangeBox: (entry: TextBoxEntry) => void;
  onFitBox?: (entry: TextBoxEntry) => void;
  onDeleteBox: (id: string) => void;
}

/** The field's content size, measured with the field collapsed. */
function measureContent(field: HTMLTextAreaElement): ContentMeasure {
  const { height, overflow } = field.style;
  field.style.height = "0px";
  field.style.overflow = "hidden";
  const measure = { scrollHeight: field.scrollHeight, scrollWidth: field.scrollWidth, clientWidth: field.clientWidth };
  field.style.height = height;
  field.style.overflow = overflow;
  return measure;
}

function screenBackground(background: "white" | "transparent", lightInk: boolean): string | undefined {
  if (background === "white") return "#ffffff";
  return lightInk ? "rgba(17, 24, 39, 0.45)" : undefined;
}

export function TextBoxItem({
  box,
  pageWidth,
  pageHeight,
  selected,
  onSelect,
  onChangeBox,
  onFitBox = onChangeBox,
  onDeleteBox,
}: TextBoxItemProps) {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const fieldRef = useRef<HTMLTextAreaElement | null>(null);
  const fitsRef = useRef({ text: box.text, count: 0 });

  const color = normalizeHexColor(box.color ?? defaultTextColor);
  const size = coerceTextSize(box.size ?? "m");
  const background = coerceBackground(box.background);
  const fontSize = typeof box.fontSize === "number" && box.fontSize > 0 ? box.fontSize : fontPxOf(size);
  const lightInk = isLightColor(color);
  const styled = (entry: TextBoxEntry): TextBoxEntry => ({ ...entry, color, size, background, fontSize });
  const pixel = toPixelRect(box, pageWidth, pageHeight);

  const transform = useBoxTransform({
    rootRef,
    pageWidth,
    pageHeight,
    getBox: () => box,
    onTransform: (next) => onChangeBox(styled({ ...box, x: next.x, y: next.y, w: next.w, h: next.h })),
    minW: fitMinPx / Math.max(1, pageWidth),
    minH: fitMinPx / Math.max(1, pageHeight),
  });

  useLayoutEffect(() => {
    const field = fieldRef.current;
    if (!field || transform.isTransforming()) return;
    const fits = fitsRef.current;
    if (fits.text !== box.text) {
      fits.text = box.text;
      fits.count = 0;
    }
    if (fits.count >= maxAutoFits) return;
    const grown = growTextBox(pixel, measureContent(field), pageWidth, pageHeight);
    if (sameBox(grown, pixel)) return;
    fits.count += 1;
    onFitBox(styled({ ...box, ...toNormRect(grown, pageWidth, pageHeight) }));
    // The fit follows the entry, its pixel box, its style and the slot size.
  }, [box, pixel.left, pixel.top, pixel.width, pixel.height, color, size, background, fontSize, pageWidth, pageHeight]);

  return (
    <div
      ref={rootRef}
      data-text-box={box.id}
      className={`absolute ${selected ? "ring-2 ring-blue-500" : "ring-1 ring-blue-400/70"}`}
      style={{
        left: pixel.left,
        top: pixel.top,
        width: pixel.width,
        height: pixel.height,
        zIndex: selected ? 5 : 4,
        background: screenBackground(background, lightInk),
      }}
      onClick={(event) => {
        event.stopPropagation();
        onSelect(box.id);
      }}
      onPointerMove={transform.onPointerMove}
      onPointerUp={transform.onPointerUp}
      onPointerCancel={transform.onPointerUp}
    >
      <textarea
        ref={fieldRef}
        className="sm-textbox-input block h-full w-full resize-none overflow-hidden border-0 bg-transparent p-1 outline-none"
        aria-label="Text box"
        spellCheck={false}
        value={box.text}
        style={{ fontFamily: "Helvetica, Arial, sans-serif", fontSize, lineHeight: 1.2, color, caretColor: color }}
        onPointerDown={(event) => event.stopPropagation()}
        onChange={(event) => onChangeBox(styled({ ...box, text: event.target.value }))}
      />
      <SelectionFrame
        selected={selected}
        accentClass="bg-blue-500"
        deleteTitle="Delete text box"
        onMovePointerDown={(event) => {
          onSelect(box.id);
          transform.startMove(event);
        }}
        onResizePointerDown={(event, handle) => {
          onSelect(box.id);
          transform.startResize(event, handle);
        }}
        onDelete={() => onDeleteBox(box.id)}
      />
    </div>
  );
}
