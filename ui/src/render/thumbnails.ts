// Page thumbnails: rendering one into the thumbnail cache, the outward wave
// that fills the cache around a page, and painting a cached one onto the
// rail's canvas.
import { AnnotationMode } from "pdfjs-dist";
import { pageCacheKey } from "../model/pageList";
import { entryAt, getCurrentPageList, pageViewport, primaryDocument, resolvePage } from "../model/registry";
import type { PageEntry } from "../model/types";
import { closeBitmap, getThumb, isBitmapClosed, putThumb, type ThumbCacheEntry } from "./bitmapCache";
import {
  bitmapOf,
  devicePixelRatioOf,
  documentCanvas,
  isWindowsAgent,
  offscreenOrDocumentCanvas,
  opaqueContext,
} from "./canvas";
import { enqueueRender, isJobQueued, isRenderCancelled, setRenderFocus } from "./renderQueue";

/** CSS width of the rail's picture box. */
export const thumbBoxWidth = 108;
export const defaultThumbAspect = 8.5 / 11;

export function thumbJobKey(cacheKey: string): string {
  return `thumb:${cacheKey}`;
}

/** Pixel width a thumbnail is rendered at: 3 times (4 under Windows) the
 * device resolution of the picture box. */
export function thumbRenderWidth(): number {
  const oversampling = isWindowsAgent() ? 4 : 3;
  return Math.round(thumbBoxWidth * Math.max(devicePixelRatioOf(), 1) * oversampling);
}

/** Renders the thumbnail of a position into the cache and answers it; null
 * when the position has no entry or its page cannot be resolved. */
export async function renderThumbnail(
  position: number,
  list: PageEntry[] = getCurrentPageList(),
): Promise<ThumbCacheEntry | null> {
  const key = pageCacheKey(entryAt(position, list));
  if (key === null) return null;
  const cached = getThumb(key);
  if (cached) return cached;
  const resolved = await resolvePage(position, list);
  if (!resolved) return null;
  const { page, entry } = resolved;

  const base = pageViewport(page, entry, 1);
  const aspect = base.width / base.height;
  const viewport = pageViewport(page, entry, thumbRenderWidth() / base.width);
  const width = Math.max(1, Math.round(viewport.width));
  const height = Math.max(1, Math.round(viewport.height));
  const canvas = isWindowsAgent() ? documentCanvas(width, height) : offscreenOrDocumentCanvas(width, height);
  const context = opaqueContext(canvas);
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, width, height);
  await page.render({
    canvas: null,
    canvasContext: context as CanvasRenderingContext2D,
    viewport,
    background: "#ffffff",
    intent: "print",
    annotationMode: AnnotationMode.DISABLE,
  }).promise;
  const bitmap = await bitmapOf(canvas);

  const stored = getThumb(key);
  if (stored) {
    closeBitmap(bitmap);
    return stored;
  }
  putThumb(key, bitmap, aspect);
  return getThumb(key);
}

/** Queues thumbnail renders outward from the centre: the centre, then one
 * page before and one after it, ring by ring up to the radius. */
export function thumbWave(
  centre: number,
  count: number,
  radius: number = 200,
  list: PageEntry[] = getCurrentPageList(),
): void {
  if (primaryDocument() === null || !(count > 0)) return;
  setRenderFocus(centre);
  const rings = Math.min(radius, Math.max(centre - 1, count - centre));
  for (let d = 0; d <= rings; d += 1) {
    const positions = d === 0 ? [centre] : [centre - d, centre + d];
    for (const position of positions) {
      if (position < 1 || position > count) continue;
      const cacheKey = pageCacheKey(entryAt(position, list));
      if (cacheKey === null || getThumb(cacheKey)) continue;
      const key = thumbJobKey(cacheKey);
      if (isJobQueued(key)) continue;
      enqueueRender({ key, pageNumber: position, kind: "thumb", fn: () => renderThumbnail(position, list) }).catch(
        (error: unknown) => {
          if (!isRenderCancelled(error)) console.error(`Thumb wave page ${position}:`, error);
        },
      );
    }
  }
}

export interface PaintableCanvas {
  width: number;
  height: number;
  style: { width: string; height: string };
  parentElement: { getBoundingClientRect(): { width: number; height: number } } | null;
  getContext(kind: "2d", options: { alpha: boolean }): RenderingContext | null;
}

/** Paints a cached thumbnail over the whole canvas, sized to its parent box
 * at up to 3 times the device resolution. True when it painted. */
export function paintThumb(canvas: PaintableCanvas | null | undefined, entry: ThumbCacheEntry | null | undefined): boolean {
  if (!canvas || !entry?.bitmap || isBitmapClosed(entry.bitmap)) return false;
  const box = canvas.parentElement?.getBoundingClientRect();
  const w = Math.max(1, Math.round(box?.width ?? 0) || thumbBoxWidth);
  const aspect = entry.aspect || defaultThumbAspect;
  const h = Math.max(1, Math.round(box?.height ?? 0) || w / aspect);
  const ratio = Math.min(3, Math.max(1, devicePixelRatioOf()));
  const pixelWidth = Math.round(w * ratio);
  const pixelHeight = Math.round(h * ratio);
  if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
  if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
  canvas.style.width = "100%";
  canvas.style.height = "100%";
  const context = canvas.getContext("2d", { alpha: false }) as CanvasRenderingContext2D | null;
  if (!context) return false;
  const { bitmap } = entry;
  const shrinks = bitmap.width > canvas.width * 1.05 || bitmap.height > canvas.height * 1.05;
  context.imageSmoothingEnabled = shrinks;
  if (shrinks) context.imageSmoothingQuality = "high";
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  return true;
}
