// The hint and options of the current tool, under the rail's caption.
import type { ReactNode } from "react";
import { highlightPalette, normalizeHexColor, textBackgrounds, textColors, textSizes } from "../edits/values";
import type { ToolMode } from "./toolTable";

export interface ToolOptionsProps {
  toolMode: ToolMode;
  clipboardCount: number;
  selectionCount: number;
  textSize: string;
  textColor: string;
  textBackground: string;
  highlightColor: string;
  hasPendingImage: boolean;
  onTextSize: (size: string) => void;
  onTextColor: (color: string) => void;
  onTextBackground: (background: string) => void;
  onHighlightColor: (colorId: string) => void;
  onChooseImage: () => void;
}

function Hint({ className, children }: { className: string; children: ReactNode }) {
  return <p className={`mt-1.5 text-[10px] leading-snug ${className}`}>{children}</p>;
}

const segmentRow = "mt-2 flex gap-0.5 rounded-md bg-gray-100 p-0.5";
const segment = "flex-1 rounded px-1 py-0.5 text-[10px] font-semibold transition-colors";
const segmentOn = "bg-white text-gray-900 shadow-sm";
const segmentOff = "text-gray-500 hover:text-gray-900";
const swatch = "h-5 w-5 shrink-0 rounded-full border border-black/10 transition-shadow";

const backgroundTitles: Record<string, string> = {
  white: "Solid white background",
  transparent: "Fully transparent background (alpha 0)",
};

function organiseHint(clipboardCount: number, selectionCount: number): string {
  if (clipboardCount > 0) return `${clipboardCount} cut — Insert here, or Esc to discard`;
  if (selectionCount > 0) return `${selectionCount} selected — Up/Down · Rotate · Cut`;
  return "Select · Up/Down · Rotate · Cut · Insert · Esc discards";
}

function TextBoxOptions(props: ToolOptionsProps) {
  const current = normalizeHexColor(props.textColor);
  return (
    <>
      <Hint className="text-blue-600">Drag to place · size &amp; color apply to new boxes (and the selected one)</Hint>
      <div className={segmentRow}>
        {textSizes.map((size) => (
          <button
            key={size.id}
            type="button"
            title={`${size.label} (${size.fontPx}px)`}
            aria-label={`Text size ${size.label}`}
            aria-pressed={props.textSize === size.id}
            onClick={() => props.onTextSize(size.id)}
            className={`${segment} ${props.textSize === size.id ? segmentOn : segmentOff}`}
          >
            {size.label}
          </button>
        ))}
      </div>
      <div className="mt-2 flex flex-wrap items-center gap-1.5">
        {textColors.map((color) => {
          const hex = normalizeHexColor(color.hex);
          const pressed = current === hex;
          return (
            <button
              key={color.id}
              type="button"
              title={color.label}
              aria-label={`${color.label} text`}
              aria-pressed={pressed}
              onClick={() => props.onTextColor(hex)}
              className={`${swatch} ${pressed ? "ring-2 ring-blue-500 ring-offset-1" : ""}`}
              style={{ backgroundColor: hex }}
            />
          );
        })}
        <span
          title="Custom color"
          className={`${swatch} relative overflow-hidden`}
          style={{ background: "conic-gradient(red, yellow, lime, aqua, blue, magenta, red)" }}
        >
          <input
            type="color"
            aria-label="Custom text color"
            value={current}
            onChange={(event) => props.onTextColor(normalizeHexColor(event.target.value))}
            className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
          />
        </span>
      </div>
      <div className={segmentRow}>
        {textBackgrounds.map((background) => (
          <button
            key={background.id}
            type="button"
            title={backgroundTitles[background.id]}
            aria-label={`Text box background ${background.label}`}
            aria-pressed={props.textBackground === background.id}
            onClick={() => props.onTextBackground(background.id)}
            className={`${segment} ${props.textBackground === background.id ? segmentOn : segmentOff}`}
          >
            {background.label}
          </button>
        ))}
      </div>
    </>
  );
}

function HighlightOptions(props: ToolOptionsProps) {
  return (
    <>
      <Hint className="text-amber-700">Pick a color for new highlights (and the selected one)</Hint>
      <div className="mt-2 flex items-center gap-1.5">
        {highlightPalette.map((entry) => {
          const pressed = props.highlightColor === entry.id;
          return (
            <button
              key={entry.id}
              type="button"
              title={entry.label}
              aria-label={`${entry.label} highlight`}
              aria-pressed={pressed}
              onClick={() => props.onHighlightColor(entry.id)}
              className={`${swatch} ${pressed ? `ring-2 ring-offset-1 ${entry.ring}` : ""}`}
              style={{ backgroundColor: entry.css }}
            />
          );
        })}
      </div>
    </>
  );
}

function ImageOptions(props: ToolOptionsProps) {
  return (
    <>
      <Hint className="text-emerald-700">
        {props.hasPendingImage ? "Click or drag on a page to place · baked on export" : "Choose a PNG or JPEG to place"}
      </Hint>
      <button
        type="button"
        onClick={props.onChooseImage}
        className="mt-2 w-full rounded-md border border-emerald-200 bg-emerald-50 px-2 py-1 text-xs font-medium text-emerald-800 hover:bg-emerald-100"
      >
        {props.hasPendingImage ? "Change image…" : "Choose image…"}
      </button>
    </>
  );
}

export function ToolOptions(props: ToolOptionsProps) {
  switch (props.toolMode) {
    case "organize":
      return <Hint className="text-teal-800">{organiseHint(props.clipboardCount, props.selectionCount)}</Hint>;
    case "textbox":
      return <TextBoxOptions {...props} />;
    case "highlight":
      return <HighlightOptions {...props} />;
    case "redact":
      return <Hint className="text-red-600">Drag to redact (permanent on export)</Hint>;
    case "sign":
      return <Hint className="text-indigo-600">Place · draw inside · edges move · corners scale</Hint>;
    case "image":
      return <ImageOptions {...props} />;
    default:
      return null;
  }
}
