// The keys of organise mode, as a choice of action; the shell carries it out.
import { isEditableTarget } from "./editableTarget";

export type OrganiseKeyAction = "discard" | "selectAll" | "cut" | "moveUp" | "moveDown" | "rotate";

export interface OrganiseKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

export interface OrganiseState {
  clipboardCount: number;
  selectionCount: number;
}

/** The action for a key pressed in organise mode, by the first matching
 * rule, or null when the key is left alone. */
export function organiseKeyAction(event: OrganiseKey, state: OrganiseState): OrganiseKeyAction | null {
  if (isEditableTarget(event.target)) return null;
  const command = event.ctrlKey || event.metaKey;
  const letter = event.key.toLowerCase();
  const selection = state.selectionCount > 0;
  if (event.key === "Escape" && state.clipboardCount > 0) return "discard";
  if (command && letter === "a") return "selectAll";
  if (command && letter === "x") return selection ? "cut" : null;
  if (!selection) return null;
  if (event.key === "ArrowUp") return "moveUp";
  if (event.key === "ArrowDown") return "moveDown";
  if (letter === "r") return "rotate";
  if (event.key === "Delete" || event.key === "Backspace") return "cut";
  return null;
}
