// The range of slots that the viewer and the rail mount around a page.

/** An inclusive range of 0-based slot indices. */
export interface PageWindow {
  start: number;
  end: number;
}

export const defaultWindowRadius = 12;

export function pageWindowAround(page: number, count: number, radius: number = defaultWindowRadius): PageWindow {
  if (count <= 0) return { start: 0, end: 0 };
  const c = Math.min(count - 1, Math.max(0, page - 1));
  return { start: Math.max(0, c - radius), end: Math.min(count - 1, c + radius) };
}

/** The window around the slot under the middle of the viewport. */
export function pageWindowFromScroll(
  scrollTop: number,
  viewportHeight: number,
  itemHeight: number,
  count: number,
  radius: number = defaultWindowRadius,
): PageWindow {
  if (count <= 0 || itemHeight <= 0) return { start: 0, end: 0 };
  const slot = Math.floor((scrollTop + viewportHeight / 2) / itemHeight) + 1;
  return pageWindowAround(Math.min(count, Math.max(1, slot)), count, radius);
}

export function sameWindow(a: PageWindow, b: PageWindow): boolean {
  return a.start === b.start && a.end === b.end;
}
