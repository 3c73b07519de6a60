import type { PdfEdits, TextStyle } from "../edits/types";

/** What the shell may call on the viewer. */
export interface ViewerHandle {
  getEdits(): PdfEdits;
  focusHighlight(id: string): number | null;
  applyTextStyleToSelected(style: TextStyle): void;
  applyHighlightColorToSelected(colorId: string): void;
}
