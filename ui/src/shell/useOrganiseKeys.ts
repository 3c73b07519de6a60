// The window key listener of organise mode.
import { useEffect } from "react";
import { organiseKeyAction } from "../model/organiseKeys";
import type { DocumentSet } from "./useDocumentSet";

export function useOrganiseKeys(active: boolean, set: DocumentSet): void {
  const { clipboardRef, selectionRef, discardClipboard, selectAll, cutSelection, queueMoveStep, rotateSelection } = set;
  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = organiseKeyAction(event, {
        clipboardCount: clipboardRef.current.length,
        selectionCount: selectionRef.current.size,
      });
      if (action === null) return;
      event.preventDefault();
      if (action === "discard") discardClipboard();
      else if (action === "selectAll") selectAll();
      else if (action === "cut") cutSelection();
      else if (action === "moveUp") queueMoveStep(-1);
      else if (action === "moveDown") queueMoveStep(1);
      else rotateSelection();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [active, clipboardRef, selectionRef, discardClipboard, selectAll, cutSelection, queueMoveStep, rotateSelection]);
}
