// The page edits as the page keeps them and as the export sends them.

export interface NormRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface HighlightEntry extends NormRect {
  id: string;
  pageNumber: number;
  color: string;
  rects: NormRect[];
}

export interface FormValue {
  id: string;
  value: unknown;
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

export interface InkPoint {
  x: number;
  y: number;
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
