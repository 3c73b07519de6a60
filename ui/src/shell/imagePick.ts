// Picking the image that the image tool places.
import { invokeCommand, openDialog } from "../bridge";
import type { ImageFileInfo } from "../model/types";

const imageDialogOptions = {
  multiple: false,
  filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }],
};

/** The chosen image read by the core, or null when the dialog is cancelled. */
export async function pickImage(): Promise<ImageFileInfo | null> {
  const answer = await openDialog(imageDialogOptions);
  if (answer === null || answer === undefined) return null;
  const path = Array.isArray(answer) ? answer[0] : answer;
  if (path === undefined) return null;
  return invokeCommand<ImageFileInfo>("read_image_file", { path: String(path) });
}
