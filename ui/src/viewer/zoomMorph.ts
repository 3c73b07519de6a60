// The live CSS scale of the page column while a zoom gesture runs: the
// column is scaled around the middle of the view until the zoom is laid out.

export function setZoomMorph(column: HTMLElement | null, factor: number, origin?: number): void {
  if (!column) return;
  if (origin !== undefined) column.style.setProperty("--sm-zoom-origin", `${origin}px`);
  if (Math.abs(factor - 1) < 0.001) {
    column.style.removeProperty("--sm-zoom-morph");
    column.style.removeProperty("transform");
    return;
  }
  column.style.setProperty("--sm-zoom-morph", String(factor));
  column.style.transform = "scale(var(--sm-zoom-morph, 1))";
}
