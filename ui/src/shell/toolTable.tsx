// The edit tools of the tool bar, in their order.
import type { ComponentType } from "react";
import { MarkerIcon, PenIcon, PictureIcon, RedactIcon, TextBoxIcon } from "./icons";

export type ToolMode = "select" | "organize" | "textbox" | "highlight" | "redact" | "sign" | "image";

export interface ToolEntry {
  id: Exclude<ToolMode, "select" | "organize">;
  label: string;
  title: string;
  icon: ComponentType;
}

export const toolTable: readonly ToolEntry[] = [
  { id: "textbox", label: "Text", title: "Click or drag on a page to place a text box", icon: TextBoxIcon },
  {
    id: "highlight",
    label: "Highlight",
    title: "Select text to highlight (pick a color in the Pages rail)",
    icon: MarkerIcon,
  },
  { id: "redact", label: "Redact", title: "Drag a box to permanently black out content on export", icon: RedactIcon },
  { id: "sign", label: "Sign", title: "Drag a box, then draw your signature inside it", icon: PenIcon },
  { id: "image", label: "Image", title: "Insert a PNG or JPEG; baked into the PDF on export", icon: PictureIcon },
];
