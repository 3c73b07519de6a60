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
 * canvas itself. */
export async function bitmapOf(canvas: DrawingCanvas): Promise<Bitmap> {
  if (typeof createImageBitmap !== "function") return canvas;
  try {
    return await createImageBitmap(canvas);
  } catch {
    return canvas;
  }
}
