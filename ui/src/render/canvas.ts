// Canvases to render pages into, and turning a finished canvas into a
// cacheable picture.
import type { Bitmap } from "./bitmapCache";

export type DrawingCanvas = HTMLCanvasElement | OffscreenCanvas;
export type DrawingContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export function isWindowsAgent(): boolean {
  return /windows/i.test(globalThis.navigator?.userAgent ?? "");
}

export function devicePixelRatioOf(): number {
  const ratio = Number(globalThis.devicePixelRatio);
  return Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

export function documentCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** An offscreen canvas where the webview has one, else a document canvas. */
export function offscreenOrDocumentCanvas(width: number, height: number): DrawingCanvas {
  if (typeof OffscreenCanvas === "function") return new OffscreenCanvas(width, height);
  return documentCanvas(width, height);
}

export function opaqueContext(canvas: DrawingCanvas): DrawingContext {
  const context = canvas.getContext("2d", { alpha: false }) as DrawingContext | null;
  if (!context) throw new Error("Canvas 2D context unavailable");
  return context;
}

/** An ImageBitmap of the canvas where the webview can make one, else the
 * canvas itself. A canvas copied into a bitmap gives its pixels up. */
export async function bitmapOf(canvas: DrawingCanvas): Promise<Bitmap> {
  if (typeof createImageBitmap !== "function") return canvas;
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(canvas);
  } catch {
    return canvas;
  }
  releaseCanvas(canvas);
  return bitmap;
}

/** Gives a canvas's pixels up at once, rather than when the webview
 * collects the canvas, which may be long after. */
export function releaseCanvas(canvas: DrawingCanvas): void {
  canvas.width = 0;
  canvas.height = 0;
}
