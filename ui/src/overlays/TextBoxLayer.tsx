// The text boxes of one page, and placing new ones with the text tool.
import type { TextBoxFields } from "../edits/editModel";
import { toNormRect, type PixelRect } from "../edits/geometry";
import type { TextBoxEntry } from "../edits/types";
import { coerceBackground, coerceTextSize, defaultTextColor, fontPxOf, normalizeHexColor } from "../edits/values";
import { placeTextBox } from "./placement";
import { PlacingLayer } from "./PlacingLayer";
import { TextBoxItem } from "./TextBoxItem";

export interface TextBoxLayerProps {
  pageNumber: number;
  width: number;
  height: number;
  boxes: TextBoxEntry[];
  placeMode: boolean;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onDeleteBox: (id: string) => void;
  onCreateBox: (fields: TextBoxFields) => void;
  onChangeBox: (entry: TextBoxEntry) => void;
  /** The automatic size fit; a change that records no undo step of its own. */
  onFitBox?: (entry: TextBoxEntry) => void;
  defaultColor?: string;
  defaultSize?: string;
  defaultBackground?: string;
}

export function TextBoxLayer({
  pageNumber,
  width,
  height,
  boxes,
  placeMode,
  selectedId,
  onSelect,
  onDeleteBox,
  onCreateBox,
  onChangeBox,
  onFitBox,
  defaultColor = defaultTextColor,
  defaultSize = "m",
  defaultBackground = "white",
}: TextBoxLayerProps) {
  const onPage = boxes.filter((b) => b.pageNumber === pageNumber);
  if (!placeMode && onPage.length === 0) return null;

  const commit = (drawn: PixelRect) => {
    const size = coerceTextSize(defaultSize);
    const rect = placeTextBox(drawn, width, height, size);
    if (!rect) return;
    onCreateBox({
      pageNumber,
      ...toNormRect(rect, width, height),
      text: "",
      fontSize: fontPxOf(size),
      size,
      color: normalizeHexColor(defaultColor),
      background: coerceBackground(defaultBackground),
    });
  };

  return (
    <PlacingLayer
      className="sm-text-boxes"
      placeMode={placeMode}
      width={width}
      height={height}
      zIndex={3}
      itemSelector="[data-text-box]"
      draftClassName="border border-dashed border-blue-500 bg-blue-500/10"
      onCommit={commit}
    >
      {onPage.map((box) => (
        <TextBoxItem
          key={box.id}
          box={box}
          pageWidth={width}
          pageHeight={height}
          selected={box.id === selectedId}
          onSelect={onSelect}
          onChangeBox={onChangeBox}
          onFitBox={onFitBox}
          onDeleteBox={onDeleteBox}
        />
      ))}
    </PlacingLayer>
  );
}
