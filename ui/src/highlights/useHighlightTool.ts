// The highlight tool: after each pointer release, the text selection becomes
// a highlight of its page and is cleared.
import { useEffect, useRef } from "react";
import type { NormRect } from "../edits/types";
import { getLastDragBounds } from "../layers/selectionAssist";
import { readSelectionHighlight } from "./readSelection";

/** Active while the tool is chosen and the viewer is ready. The selection is
 * read in the frame after the release, once the selection assist has
 * recorded the drag's bounds. */
export function useHighlightTool(active: boolean, addHighlight: (pageNumber: number, rects: NormRect[]) => unknown): void {
  const addRef = useRef(addHighlight);
  addRef.current = addHighlight;

  useEffect(() => {
    if (!active) return;
    let frame: number | null = null;
    const read = () => {
      frame = null;
      const found = readSelectionHighlight(getLastDragBounds());
      if (!found) return;
      addRef.current(found.pageNumber, found.rects);
      window.getSelection()?.removeAllRanges();
    };
    const onPointerUp = () => {
      if (frame === null) frame = requestAnimationFrame(read);
    };
    window.addEventListener("pointerup", onPointerUp);
    return () => {
      window.removeEventListener("pointerup", onPointerUp);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [active]);
}
