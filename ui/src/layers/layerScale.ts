// The custom properties by which the PDF library's stylesheet sizes its text
// and form layers and the text in them.

export function setLayerScaleVars(element: HTMLElement, scale: number, { minFontSize = false } = {}): void {
  const { style } = element;
  style.setProperty("--scale-factor", String(scale));
  style.setProperty("--user-unit", "1");
  style.setProperty("--total-scale-factor", String(scale));
  style.setProperty("--scale-round-x", "1px");
  style.setProperty("--scale-round-y", "1px");
  if (minFontSize && style.getPropertyValue("--min-font-size") === "") style.setProperty("--min-font-size", "1");
}
