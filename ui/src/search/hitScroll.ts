// Where the view scrolls to show the chosen search match.
import type { NormRect } from "../edits/types";
import { boundingBox } from "../edits/highlightEntries";
import { fitPageBox, type Size } from "../viewer/pageBox";
import type { PageLayout } from "../viewer/viewerLayout";

/** Fraction of the view's height at which a hit is shown. */
export const hitViewFraction = 0.32;
/** How long the hit's page stays the current one after the view scrolled to it. */
export const hitLockMs = 1200;

/** The vertical middle of the rectangles in page fractions (0.2 without). */
export function hitMiddle(rects: readonly NormRect[]): number {
  const box = boundingBox(rects);
  return box ? box.y + box.h / 2 : 0.2;
}

/** The scroll position that puts the hit 32 % down the view; `slot` is the
 * hit's page slot, inside which the page is drawn in its own proportions. */
export function hitScrollTop(slot: PageLayout, pageSize: Size, rects: readonly NormRect[], clientHeight: number): number {
  const box = fitPageBox(slot, pageSize, 1);
  return Math.max(0, slot.offset + 32 + box.top + hitMiddle(rects) * box.height - hitViewFraction * clientHeight);
}
