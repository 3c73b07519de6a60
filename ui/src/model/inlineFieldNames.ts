// The full names of the form fields that a file writes inline, without an
// object of their own. pdf.js stores the values typed into them under ids it
// makes up ("annot_p0_1"), which name nothing in the file, so the export is
// sent such a field's name instead. The annotation layer notes the names as
// it reads each page's annotations: a value can only be typed into a field
// it has shown.

interface FieldAnnotation {
  id?: unknown;
  fieldName?: unknown;
}

/** pdf.js's id of an annotation that is an object of the file: "12R", "12R3". */
const objectReference = /^\d+R\d*$/;

/** By the document's value storage: each inline field's id and name. */
const namesByStorage = new WeakMap<object, Map<string, string>>();

export function noteInlineFieldNames(storage: object, annotations: FieldAnnotation[]): void {
  for (const { id, fieldName } of annotations) {
    if (typeof id !== "string" || objectReference.test(id) || typeof fieldName !== "string" || fieldName === "") continue;
    let names = namesByStorage.get(storage);
    if (!names) namesByStorage.set(storage, (names = new Map()));
    names.set(id, fieldName);
  }
}

/** The id the export finds the stored value's field by: its object's id as
 * pdf.js gives it, or an inline field's full name. */
export function exportedFieldId(storage: object, id: string): string {
  return namesByStorage.get(storage)?.get(id) ?? id;
}
