// The edit model as the viewer holds it: one model for the viewer's life,
// its lists and selections as rendered state, the current defaults for new
// entries, the report of every highlight list, and the window events that
// end a gesture.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { createEditModel, type EditDefaults, type EditModel, type EditState } from "./editModel";
import type { HighlightEntry } from "./types";

export interface EditModelOptions extends EditDefaults {
  onHighlightsChange?: (list: HighlightEntry[]) => void;
}

export function useEditModel({
  onHighlightsChange,
  ...defaults
}: EditModelOptions): { model: EditModel; edits: EditState } {
  const [model] = useState(createEditModel);
  const edits = useSyncExternalStore(model.subscribe, model.getState);

  const { textSize, textColor, textBackground, highlightColor } = defaults;
  useLayoutEffect(() => {
    model.setDefaults({ textSize, textColor, textBackground, highlightColor });
  }, [model, textSize, textColor, textBackground, highlightColor]);

  const onHighlightsChangeRef = useRef(onHighlightsChange);
  onHighlightsChangeRef.current = onHighlightsChange;
  useEffect(() => {
    onHighlightsChangeRef.current?.(edits.highlights);
  }, [edits.highlights]);

  useEffect(() => {
    const end = () => model.endGesture();
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    window.addEventListener("blur", end);
    return () => {
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
      window.removeEventListener("blur", end);
    };
  }, [model]);

  return { model, edits };
}
