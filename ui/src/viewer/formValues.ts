// The form values the user has entered, as the export sends them: one per
// entry of the document's annotation storage.
import type { FormValue } from "../edits/types";

interface StorageLike {
  [Symbol.iterator]?: () => Iterator<[unknown, unknown]>;
  serializable?: { map?: Map<unknown, unknown> };
}

function valueOf(stored: unknown): unknown {
  if (stored !== null && typeof stored === "object" && "value" in stored) return (stored as { value: unknown }).value;
  return stored;
}

export function formValuesOf(doc: { annotationStorage?: unknown } | null | undefined): FormValue[] {
  const values: FormValue[] = [];
  const storage = doc?.annotationStorage as StorageLike | undefined;
  if (!storage) return values;
  try {
    const entries: Iterable<[unknown, unknown]> | undefined =
      typeof storage[Symbol.iterator] === "function"
        ? (storage as Iterable<[unknown, unknown]>)
        : storage.serializable?.map;
    if (!entries) return values;
    for (const [key, stored] of entries) values.push({ id: String(key), value: valueOf(stored) });
  } catch (error) {
    console.warn("Failed to read annotation storage", error);
  }
  return values;
}
