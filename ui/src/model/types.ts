// Records of the document being put together: the opened files and the
// ordered output pages.

/** One opened PDF file; never changed after it is made. */
export interface PdfSource {
  /** "src-" and a page-wide counter; never reused while the page lives. */
  id: string;
  /** The file name (last path component). */
  name: string;
  /** The path the user chose, sent back to the core on export. */
  path: string;
  /** The file's bytes as answered by read_pdf_file. */
  data: Uint8Array;
}

/** One output page; immutable, a change builds a new entry. */
export interface PageEntry {
  /** The source id, "-p" and the 1-based source page number. */
  id: string;
  sourceId: string;
  /** 1-based page number in the source. */
  sourcePage: number;
  /** Extra clockwise rotation on top of the page's own: 0, 90, 180 or 270. */
  rotate: number;
}

/** What cutSelected answers. */
export interface CutResult {
  pageList: PageEntry[];
  clipboard: PageEntry[];
  usedSourceIds: Set<string>;
}

/** The answer of read_image_file. */
export interface ImageFileInfo {
  mime: string;
  dataBase64: string;
  width: number;
  height: number;
}

/** A navigation request to the viewer; every request has a new nonce. */
export interface ScrollRequest {
  page: number;
  nonce: number;
}

/** One match of the text search. */
export interface SearchHit {
  id: string;
  pageNumber: number;
  index: number;
  query: string;
}
