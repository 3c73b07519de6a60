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

/** Stretches a layer laid out at the page's own size over its slot, which
 * has page 1's size, the way the page bitmap is stretched; the individual
 * scale property composes with the rotation the library's stylesheet gives
 * the layer. */
export function fitLayerToSlot(
  element: HTMLElement,
  own: { width: number; height: number },
  slot: { width: number; height: number },
): void {
  const sx = slot.width / own.width;
  const sy = slot.height / own.height;
  const fits = Math.abs(own.width - slot.width) < 0.5 && Math.abs(own.height - slot.height) < 0.5;
  if (fits || !Number.isFinite(sx) || !Number.isFinite(sy)) element.style.removeProperty("scale");
  else element.style.scale = `${sx} ${sy}`;
}
