/** True for a text field or content-editable element: keys typed there
 * belong to the field, not to the page's shortcuts. */
export function isEditableTarget(target: EventTarget | null | undefined): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || element.isContentEditable === true;
}
