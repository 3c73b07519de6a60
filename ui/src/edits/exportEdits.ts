// The edits in the form export_document takes: form values from the value
// storage of each document the pages use and the five lists with every
// style coerced into its table.
import { exportedFieldId } from "../model/inlineFieldNames";
import { highlightRects } from "./highlightEntries";
import type { EditSnapshot, FormValue, PdfEdits } from "./types";
import { coerceBackground, coercePaletteId, fontPxOf, normalizeHexColor } from "./values";

export const defaultStrokeWidth = 0.003;

type StoredEntries = Iterable<[unknown, unknown]>;

function isIterable(value: unknown): value is StoredEntries {
  return typeof (value as { [Symbol.iterator]?: unknown })[Symbol.iterator] === "function";
}

function storedEntries(storage: object): StoredEntries | null {
  if (isIterable(storage)) return storage;
  const map = (storage as { serializable?: { map?: unknown } }).serializable?.map;
  return map && isIterable(map) ? map : null;
}

function storedValue(stored: unknown): unknown {
  if (stored !== null && typeof stored === "object" && "value" in stored) return (stored as { value: unknown }).value;
  return stored;
}

/** One value per stored entry, in the storage's order. A failure while
 * reading is warned about and keeps the values read before it. */
export function collectFormValues(storage: unknown): FormValue[] {
  const values: FormValue[] = [];
  if (storage === null || typeof storage !== "object") return values;
  try {
    const entries = storedEntries(storage);
    if (!entries) return values;
    for (const [key, stored] of entries) {
      values.push({ id: exportedFieldId(storage, String(key)), value: storedValue(stored) });
    }
  } catch (error) {
    console.warn("Failed to read annotation storage", error);
  }
  return values;
}

/** The form values of each source the page list uses, in order of first
 * use, each tagged with its source: merged forms keep their values apart. */
export function formValuesOfSources(sourceIds: string[], storageOf: (sourceId: string) => unknown): FormValue[] {
  const used = [...new Set(sourceIds)];
  return used.flatMap((sourceId) => collectFormValues(storageOf(sourceId)).map((value) => ({ ...value, sourceId })));
}

export function toPdfEdits(edits: EditSnapshot, forms: FormValue[]): PdfEdits {
  return {
    forms,
    textBoxes: edits.textBoxes.map((b) => ({
      pageNumber: b.pageNumber,
      x: b.x,
      y: b.y,
      w: b.w,
      h: b.h,
      text: b.text ?? "",
      fontSize: typeof b.fontSize === "number" && b.fontSize > 0 ? b.fontSize : fontPxOf(b.size),
      color: normalizeHexColor(b.color),
      background: coerceBackground(b.background),
    })),
    highlights: edits.highlights.map((h) => {
      const rects = highlightRects(h);
      const first = rects[0] ?? h;
      return {
        pageNumber: h.pageNumber,
        x: first.x,
        y: first.y,
        w: first.w,
        h: first.h,
        color: coercePaletteId(h.color),
        rects,
      };
    }),
    redactions: edits.redactions.map((r) => ({ pageNumber: r.pageNumber, x: r.x, y: r.y, w: r.w, h: r.h })),
    signatures: edits.signatures.map((s) => ({
      pageNumber: s.pageNumber,
      x: s.x,
      y: s.y,
      w: s.w,
      h: s.h,
      strokeWidth: typeof s.strokeWidth === "number" ? s.strokeWidth : defaultStrokeWidth,
      strokes: (s.strokes ?? []).map((stroke) => stroke.map((p) => ({ x: p.x, y: p.y }))),
    })),
    images: edits.images.map((i) => ({
      pageNumber: i.pageNumber,
      x: i.x,
      y: i.y,
      w: i.w,
      h: i.h,
      mime: i.mime,
      dataBase64: i.dataBase64,
    })),
  };
}
