// The two picture caches shared by the viewer and the rail: page thumbnails
// and full page bitmaps, keyed by the entries' cache keys, with eviction
// around the current page. A picture that leaves a cache is closed.
import { pageCacheKey } from "../model/pageList";
import type { PageEntry } from "../model/types";

/** An ImageBitmap, or the canvas it was drawn on where the webview cannot
 * make one. */
export type Bitmap = ImageBitmap | HTMLCanvasElement | OffscreenCanvas;

export interface ThumbCacheEntry {
  bitmap: Bitmap;
  /** Width / height of the page as displayed (rotation applied). */
  aspect: number;
}

export interface PageBitmapEntry {
  bitmap: Bitmap;
  width: number;
  height: number;
  scaleKey: string;
}

export type CacheKind = "thumb" | "main";
export type CacheListener = (key: string, kind: CacheKind) => void;

export const evictionRadius = 200;
export const maxThumbnails = 401;
export const maxPageBitmaps = 24;

const thumbCache = new Map<string, ThumbCacheEntry>();
const pageBitmapCache = new Map<string, PageBitmapEntry>();
const cacheListeners = new Set<CacheListener>();
const closedBitmaps = new WeakSet<object>();

/** Frees a picture; errors are ignored. */
export function closeBitmap(bitmap: Bitmap): void {
  closedBitmaps.add(bitmap);
  try {
    if ("close" in bitmap && typeof bitmap.close === "function") {
      bitmap.close();
    } else {
      // A canvas standing in for a bitmap gives its memory back when emptied.
      const canvas = bitmap as HTMLCanvasElement | OffscreenCanvas;
      canvas.width = 0;
      canvas.height = 0;
    }
  } catch {
    // Already gone.
  }
}

/** True for a picture that a cache has closed; it must not be drawn. */
export function isBitmapClosed(bitmap: Bitmap): boolean {
  return closedBitmaps.has(bitmap);
}

export function subscribeCache(listener: CacheListener): () => void {
  cacheListeners.add(listener);
  return () => {
    cacheListeners.delete(listener);
  };
}

function announce(key: string, kind: CacheKind): void {
  for (const listener of [...cacheListeners]) {
    try {
      listener(key, kind);
    } catch {
      // A listener's failure is its own.
    }
  }
}

export function getThumb(key: string | null | undefined): ThumbCacheEntry | null {
  if (!key) return null;
  return thumbCache.get(key) ?? null;
}

export function putThumb(key: string, bitmap: Bitmap, aspect: number): void {
  const previous = thumbCache.get(key);
  if (previous && previous.bitmap !== bitmap) closeBitmap(previous.bitmap);
  thumbCache.set(key, { bitmap, aspect });
  announce(key, "thumb");
}

/** The page bitmap of the key, only when it was rendered at that scale. */
export function getPageBitmap(key: string | null | undefined, scaleKey: string): PageBitmapEntry | null {
  if (!key) return null;
  const entry = pageBitmapCache.get(key);
  return entry && entry.scaleKey === scaleKey ? entry : null;
}

/** The page bitmap of the key at whatever scale. */
export function getAnyPageBitmap(key: string | null | undefined): PageBitmapEntry | null {
  if (!key) return null;
  return pageBitmapCache.get(key) ?? null;
}

export function putPageBitmap(
  key: string,
  bitmap: Bitmap,
  { width, height, scaleKey }: { width: number; height: number; scaleKey: string },
): void {
  const previous = pageBitmapCache.get(key);
  if (previous && previous.bitmap !== bitmap) closeBitmap(previous.bitmap);
  pageBitmapCache.set(key, { bitmap, width, height, scaleKey });
  announce(key, "main");
}

function evictFrom<E extends { bitmap: Bitmap }>(
  cache: Map<string, E>,
  positions: Map<string, number>,
  centre: number,
  radius: number,
  maximum: number,
): void {
  const drop = (key: string) => {
    const entry = cache.get(key);
    cache.delete(key);
    if (entry) closeBitmap(entry.bitmap);
  };
  for (const key of [...cache.keys()]) {
    const position = positions.get(key);
    if (position === undefined || Math.abs(position - centre) > radius) drop(key);
  }
  if (cache.size <= maximum) return;
  // Farthest first; a stable sort keeps cache order among equal distances.
  const byDistance = [...cache.keys()].sort(
    (a, b) => Math.abs(positions.get(b)! - centre) - Math.abs(positions.get(a)! - centre),
  );
  for (const key of byDistance.slice(0, cache.size - maximum)) drop(key);
}

/** Drops the pictures of pages that are not in the list or lie more than
 * the radius from the centre, then the farthest ones beyond each maximum. */
export function evictBitmaps(
  centre: number,
  radius: number = evictionRadius,
  maxThumbs: number = maxThumbnails,
  maxPages: number = maxPageBitmaps,
  pageList?: PageEntry[] | null,
): void {
  const positions = new Map<string, number>();
  pageList?.forEach((entry, i) => {
    const key = pageCacheKey(entry);
    if (key !== null) positions.set(key, i + 1);
  });
  evictFrom(thumbCache, positions, centre, radius, maxThumbs);
  evictFrom(pageBitmapCache, positions, centre, radius, maxPages);
}

/** Closes every picture of both caches and empties them. */
export function clearBitmaps(): void {
  for (const entry of thumbCache.values()) closeBitmap(entry.bitmap);
  for (const entry of pageBitmapCache.values()) closeBitmap(entry.bitmap);
  thumbCache.clear();
  pageBitmapCache.clear();
}

/** The numbers of cached thumbnails and page bitmaps. */
export function cacheSizes(): { thumbs: number; pages: number } {
  return { thumbs: thumbCache.size, pages: pageBitmapCache.size };
}
