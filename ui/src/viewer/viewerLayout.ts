// The arithmetic of the page column: fit, slots, the page at a scroll
// position and the scroll position for a page, zoom limits and steps.
import { entryQuadrant } from "../model/pageList";
import type { PageEntry } from "../model/types";

export const pageGapPx = 24;
/** The column's padding above the first page. */
export const columnTopPx = 32;
export const zoomStep = 1.1;
export const minZoom = 0.4;
export const maxZoom = 5;
export const renderScaleDelayMs = 80;
export const zoomCommitDelayMs = 140;
export const immediateCommitFactor = 2;
export const resizeSettleMs = 200;
export const navigationLockMs = 200;

export interface PageLayout {
  pageNumber: number;
  width: number;
  height: number;
  offset: number;
}

export interface ViewLayout {
  layouts: PageLayout[];
  width: number;
  height: number;
  numPages: number;
  totalHeight: number;
  /** The layout scale the slots were computed at. */
  scale: number;
}

export function computeFitScale(
  containerWidth: number,
  containerHeight: number,
  pageWidth: number,
  pageHeight: number,
): number {
  return Math.min(Math.max(containerWidth - 48, 280) / pageWidth, Math.max(containerHeight - 64, 360) / pageHeight);
}

/** One slot per position, each of page 1's size turned by the position's
 * own quarter turns, 24 px apart; null without a base size or pages. */
export function buildViewLayout(
  base: { width: number; height: number } | null,
  pageList: readonly PageEntry[],
  scale: number,
  count: number = pageList.length,
): ViewLayout | null {
  if (!base || count <= 0) return null;
  const layouts: PageLayout[] = [];
  let offset = 0;
  for (let position = 1; position <= count; position += 1) {
    const turned = entryQuadrant(pageList[position - 1]) % 180 !== 0;
    const width = (turned ? base.height : base.width) * scale;
    const height = (turned ? base.width : base.height) * scale;
    layouts.push({ pageNumber: position, width, height, offset });
    offset += height + pageGapPx;
  }
  return { layouts, width: layouts[0].width, height: layouts[0].height, numPages: count, totalHeight: offset, scale };
}

export function layoutOf(layout: ViewLayout | null, page: number): PageLayout | null {
  if (!layout || !Number.isInteger(page) || page < 1 || page > layout.numPages) return null;
  return layout.layouts[page - 1];
}

/** The last position whose top edge lies at or above the given column
 * coordinate (plus one pixel); 1 without slots. */
function lastPageStartingBy(y: number, layouts: readonly PageLayout[]): number {
  if (layouts.length === 0) return 1;
  let low = 0;
  let high = layouts.length - 1;
  let found = 0;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (layouts[middle].offset <= y) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return layouts[found].pageNumber;
}

/** The current page: the last whose top edge is at or above the top of the
 * view. */
export function pageAtScroll(scrollTop: number, layouts: readonly PageLayout[], top: number = columnTopPx): number {
  return lastPageStartingBy(Math.max(0, scrollTop - top) + 1, layouts);
}

/** How near the end of the scroll range still counts as the end: scroll
 * positions are fractional on scaled displays. */
const scrollEndSlackPx = 1;

/** The current page of a scroll root: the last page once the view is
 * scrolled to the end of a column taller than the view (the last page's top
 * edge may never reach the top of the view there), else pageAtScroll. */
export function currentPageAt(
  scroll: { scrollTop: number; clientHeight: number; scrollHeight: number },
  layouts: readonly PageLayout[],
): number {
  const range = scroll.scrollHeight - scroll.clientHeight;
  if (layouts.length > 0 && range > 0 && scroll.scrollTop >= range - scrollEndSlackPx) {
    return layouts[layouts.length - 1].pageNumber;
  }
  return pageAtScroll(scroll.scrollTop, layouts);
}

/** The page under the middle of the view. */
export function pageAtViewCentre(
  scrollTop: number,
  clientHeight: number,
  layouts: readonly PageLayout[],
  top: number = columnTopPx,
): number {
  return lastPageStartingBy(Math.max(0, scrollTop + clientHeight / 2 - top), layouts);
}

/** The fraction of a page's height at the middle of the view, 0..1. */
export function viewportRatioInPage(
  scrollTop: number,
  clientHeight: number,
  offset: number,
  height: number,
  top: number = columnTopPx,
): number {
  if (!(height > 0)) return 0;
  const ratio = (scrollTop + clientHeight / 2 - top - offset) / height;
  return Math.min(1, Math.max(0, ratio));
}

/** The scrollTop that puts the given fraction of a page at the middle of
 * the view. */
export function scrollTopForRatio(
  offset: number,
  height: number,
  ratio: number,
  clientHeight: number,
  top: number = columnTopPx,
): number {
  return Math.max(0, offset + top + ratio * height - 0.5 * clientHeight);
}

/** The scrollTop that puts a page's top edge at the top of the view. */
export function scrollTopForPage(offset: number, top: number = columnTopPx): number {
  return Math.max(0, offset + top);
}

export function clampZoom(zoom: number): number {
  return Math.min(maxZoom, Math.max(minZoom, zoom));
}

export function clampPage(page: number, count: number): number {
  const whole = Math.trunc(Number(page) || 1);
  return Math.min(Math.max(1, count), Math.max(1, whole));
}

/** The zoom factor of one wheel event: exp(−n × 0.002) with n in pixels. */
export function wheelZoomFactor(deltaY: number, deltaMode: number): number {
  const pixels = deltaMode === 1 ? deltaY * 16 : deltaMode === 2 ? deltaY * 800 : deltaY;
  return Math.exp(-pixels * 0.002);
}

/** A render scale as it names page bitmaps: three decimals. */
export function scaleKeyOf(scale: number): string {
  return scale.toFixed(3);
}

export function mainRenderKey(cacheKey: string, scaleKey: string): string {
  return `main:${cacheKey}:${scaleKey}`;
}

export function nonceChanged(nonce: number | null | undefined, handled: number | null): boolean {
  return nonce !== undefined && nonce !== null && nonce !== handled;
}

/** The badge text for a zoom, and whether it is hidden (at the fit). */
export function zoomBadge(zoom: number): { text: string; hidden: boolean } {
  return { text: `${Math.round(zoom * 100)}%`, hidden: Math.abs(zoom - 1) < 0.001 };
}
