import { GlobalWorkerOptions } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { ensureSettledFontFaces } from "./settledFontFaces";
import { ensureStreamIteration } from "./streamIteration";

/** Points pdf.js at the embedded worker script, resolved against this
 * script's own address, and gives the webview what pdf.js expects of it. */
export function configurePdfWorker(): void {
  ensureStreamIteration();
  ensureSettledFontFaces();
  GlobalWorkerOptions.workerSrc = new URL(workerUrl, import.meta.url).href;
}
