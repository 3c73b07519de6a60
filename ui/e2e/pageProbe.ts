// What the viewer tests and the page benchmark watch inside the page,
// installed before the page's own scripts run (Playwright's init script):
// when the page asks for a file through read_pdf_file and when the answer's
// bytes are in, when the viewer first mounts page views and when page 1's
// canvas first shows its bitmap, the ImageBitmaps that are alive, and the
// most page views and page bitmaps seen at once. The caches hold every live
// picture and close the ones they drop, so the live bitmaps made from a
// document canvas are the cached page bitmaps and those made from an
// offscreen canvas are the cached thumbnails.

export interface PageProbe {
  /** performance.now() times, 0 until seen. */
  readCalled: number;
  readAnswered: number;
  viewsShown: number;
  firstPainted: number;
  /** Page bitmaps made since the page loaded. */
  pageBitmapsMade: number;
  /** The most mounted page views and live page bitmaps in any frame. */
  maxViews: number;
  maxPageBitmaps: number;
  pageBitmaps: Set<ImageBitmap>;
  thumbnails: Set<ImageBitmap>;
}

export const probeName = "__sheafmillPageProbe";

/** Runs in the page: serialised by Playwright, so it refers to nothing
 * outside itself. */
export function installProbe(name: string): void {
  const probe: PageProbe = {
    readCalled: 0,
    readAnswered: 0,
    viewsShown: 0,
    firstPainted: 0,
    pageBitmapsMade: 0,
    maxViews: 0,
    maxPageBitmaps: 0,
    pageBitmaps: new Set(),
    thumbnails: new Set(),
  };
  (window as unknown as Record<string, PageProbe>)[name] = probe;

  const fetchBytes = window.fetch.bind(window);
  window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const reading = String(input instanceof Request ? input.url : input).endsWith("/ipc/read_pdf_file");
    if (reading && !probe.readCalled) probe.readCalled = performance.now();
    const response = await fetchBytes(input, init);
    if (!reading) return response;
    const body = response.arrayBuffer.bind(response);
    response.arrayBuffer = async () => {
      const bytes = await body();
      if (!probe.readAnswered) probe.readAnswered = performance.now();
      return bytes;
    };
    return response;
  };

  const makeBitmap = window.createImageBitmap.bind(window);
  window.createImageBitmap = (async (source: ImageBitmapSource, ...rest: never[]) => {
    const bitmap = await makeBitmap(source, ...rest);
    if (source instanceof HTMLCanvasElement) {
      probe.pageBitmaps.add(bitmap);
      probe.pageBitmapsMade += 1;
    } else if (source instanceof OffscreenCanvas) {
      probe.thumbnails.add(bitmap);
    }
    return bitmap;
  }) as typeof window.createImageBitmap;
  const close = ImageBitmap.prototype.close;
  ImageBitmap.prototype.close = function (this: ImageBitmap) {
    probe.pageBitmaps.delete(this);
    probe.thumbnails.delete(this);
    return close.call(this);
  };

  const sample = () => {
    const views = document.querySelectorAll("[data-page]").length;
    probe.maxViews = Math.max(probe.maxViews, views);
    probe.maxPageBitmaps = Math.max(probe.maxPageBitmaps, probe.pageBitmaps.size);
    if (!probe.viewsShown && views > 0) probe.viewsShown = performance.now();
    if (!probe.firstPainted && document.querySelector('[data-page="1"] canvas.opacity-100')) {
      probe.firstPainted = performance.now();
    }
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
}
