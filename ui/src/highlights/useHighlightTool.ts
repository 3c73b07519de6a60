// The highlight tool: after each pointer release, the text selection becomes
// a highlight of its page and is cleared.
import { useEffect, useRef } from "react";
import type { NormRect } from "../edits/types";
import type { DragBounds } from "./rectMath";
import { readSelectionHighlight } from "./readSelection";

export interface HighlightToolOptions {
  /** True while the tool is chosen and the viewer is ready. */
  active: boolean;
  addHighlight: (pageNumber: number, rects: NormRect[]) => void;
  /** The bounds of the last text-selection drag. */
  lastDragBounds: () => DragBounds | null;
}

export function useHighlightTool({ active, addHighlight, lastDragBounds }: HighlightToolOptions): void {
  const addRef = useRef(addHighlight);
  const boundsRef = useRef(lastDragBounds);
  addRef.current = addHighlight;
  boundsRef.current = lastDragBounds;

  useEffect(() => {
    if (!active) return;
    let frame: number | null = null;
    const read = () => {
      frame = null;
      const found = readSelectionHighlight(boundsRef.current());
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
