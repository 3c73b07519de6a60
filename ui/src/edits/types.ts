// The page edits as the page keeps them and as the export sends them.

export interface NormRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface InkPoint {
  x: number;
  y: number;
}

// The entries the page keeps. Each is an immutable value: a change replaces
// the entry and its list. Geometry is in fractions of the page as displayed.

export interface TextBoxEntry extends NormRect {
  id: string;
  text: string;
  pageNumber: number;
  /** CSS pixels: the size the text is shown at whatever the zoom. */
  fontSize: number;
  /** A text size id. */
  size: string;
  /** "#" and six lower-case hex digits. */
  color: string;
  background: "white" | "transparent";
}

export interface HighlightEntry extends NormRect {
  id: string;
  pageNumber: number;
  /** A palette id. */
  color: string;
  rects: NormRect[];
}

export interface RedactionEntry extends NormRect {
  id: string;
  pageNumber: number;
}

export interface SignatureEntry extends NormRect {
  id: string;
  /** Points in page fractions, not box fractions. */
  strokes: InkPoint[][];
  pageNumber: number;
  /** A fraction of the page's shorter side. */
  strokeWidth: number;
}

export interface ImageEntry extends NormRect {
  id: string;
  pageNumber: number;
  mime: string;
  dataBase64: string;
  naturalWidth: number;
  naturalHeight: number;
}

/** The five lists together. */
export interface EditSnapshot {
  textBoxes: TextBoxEntry[];
  highlights: HighlightEntry[];
  redactions: RedactionEntry[];
  signatures: SignatureEntry[];
  images: ImageEntry[];
}

export function emptySnapshot(): EditSnapshot {
  return { textBoxes: [], highlights: [], redactions: [], signatures: [], images: [] };
}

export interface FormValue {
  id: string;
  value: unknown;
  /** The source whose form the value was typed into. */
  sourceId?: string;
}

export interface TextBoxEdit extends NormRect {
  pageNumber: number;
  text: string;
  fontSize: number;
  color: string;
  background: string;
}

export interface HighlightEdit extends NormRect {
  pageNumber: number;
  color: string;
  rects: NormRect[];
}

export interface RegionEdit extends NormRect {
  pageNumber: number;
}

export interface SignatureEdit extends NormRect {
  pageNumber: number;
  strokeWidth: number;
  strokes: InkPoint[][];
}

export interface ImageEdit extends NormRect {
  pageNumber: number;
  mime: string;
  dataBase64: string;
}

/** The `edits` argument of export_document. */
export interface PdfEdits {
  forms: FormValue[];
  textBoxes: TextBoxEdit[];
  highlights: HighlightEdit[];
  redactions: RegionEdit[];
  signatures: SignatureEdit[];
  images: ImageEdit[];
}

export function emptyEdits(): PdfEdits {
  return { forms: [], textBoxes: [], highlights: [], redactions: [], signatures: [], images: [] };
}

/** A change of text box style: any of size, colour and background. */
export interface TextStyle {
  size?: string;
  color?: string;
  background?: string;
}
