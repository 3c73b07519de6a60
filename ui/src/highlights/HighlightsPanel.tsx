import type { HighlightEntry } from "../edits/types";

export interface HighlightsPanelProps {
  open: boolean;
  onClose: () => void;
  highlights: HighlightEntry[];
  selectedId: string | null;
  onJump: (highlight: HighlightEntry) => void;
}

/** The list of highlights under the Highlights button. */
export function HighlightsPanel(_props: HighlightsPanelProps) {
  return null;
}
