import { GlobalWorkerOptions } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

/** Points pdf.js at the embedded worker script, resolved against this
 * script's own address. */
export function configurePdfWorker(): void {
  GlobalWorkerOptions.workerSrc = new URL(workerUrl, import.meta.url).href;
}
