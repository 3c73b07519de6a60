// Where the rail scrolls to so that a page's slot comes into view.

export const railSlotHeight = 180;
export const insertBandHeight = 28;
export const insertSlotHeight = railSlotHeight + insertBandHeight;

export interface RailViewport {
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
}

/** The scrollTop that centres the slot of page p, or null when the slot
 * already lies inside the view shrunk by a quarter slot at both ends. */
export function railScrollTarget(page: number, slotHeight: number, view: RailViewport): number | null {
  const top = (page - 1) * slotHeight;
  const bottom = top + slotHeight;
  const margin = slotHeight / 4;
  if (top >= view.scrollTop + margin && bottom <= view.scrollTop + view.clientHeight - margin) return null;
  const centred = top - (view.clientHeight - slotHeight) / 2;
  return Math.max(0, Math.min(centred, view.scrollHeight - view.clientHeight));
}

/** The page the rail follows: in organise mode the first selected entry in
 * list order, otherwise the active page; null when there is none. */
export function railFollowPage(
  organizeMode: boolean,
  activePage: number,
  pageList: { id: string }[] | undefined,
  selectedIds: ReadonlySet<string>,
): number | null {
  if (!organizeMode) return activePage;
  if (!pageList || pageList.length === 0 || selectedIds.size === 0) return null;
  const index = pageList.findIndex((entry) => selectedIds.has(entry.id));
  return index < 0 ? null : index + 1;
}
