import type { PageEntry, SearchHit } from "../model/types";

export interface SearchPanelProps {
  open: boolean;
  onClose: () => void;
  pageList: PageEntry[];
  onJumpToMatch: (hit: SearchHit) => void;
}

/** The keyword search drop-down under the Search button. */
export function SearchPanel(_props: SearchPanelProps) {
  return null;
}
