// The keys that delete the selected entry and undo or redo edits.
import { isEditableTarget } from "../model/editableTarget";
import type { EditModel } from "./editModel";

type KeyModel = Pick<EditModel, "deleteSelected" | "undoEdits" | "redoEdits">;

export interface EditKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

/** Handles Delete, Backspace, undo and redo; answers whether the key was
 * one of them (a key the field being typed in owns counts as handled). */
export function handleEditKey(event: EditKeyEvent, model: KeyModel): boolean {
  if (event.key === "Delete" || event.key === "Backspace") {
    if (!isEditableTarget(event.target) && model.deleteSelected()) event.preventDefault();
    return true;
  }
  if (!(event.ctrlKey || event.metaKey)) return false;
  const key = event.key.toLowerCase();
  const undo = key === "z" && !event.shiftKey;
  const redo = key === "y" || (key === "z" && event.shiftKey);
  if (!undo && !redo) return false;
  if (isEditableTarget(event.target)) return true;
  if (undo ? model.undoEdits() : model.redoEdits()) event.preventDefault();
  return true;
}
