// The page-wide registry of opened PDF documents (one per source), the page
// list the viewer last handed over, and the base page size the viewer lays
// its pages out with.
import { getDocument, type PageViewport, type PDFDocumentProxy, type PDFPageProxy } from "pdfjs-dist";
import { clearBitmaps } from "../render/bitmapCache";
import { clearRenderQueue } from "../render/renderQueue";
import { entryQuadrant, pageCacheKey } from "./pageList";
import type { PageEntry, PdfSource } from "./types";

interface RegistryEntry {
  /** The source's own byte array; the document was opened from a copy. */
  data: Uint8Array;
  doc: PDFDocumentProxy;
}

export interface ResolvedPage {
  page: PDFPageProxy;
  doc: PDFDocumentProxy;
  entry: PageEntry;
  cacheKey: string | null;
}

export interface BasePageSize {
  width: number;
  height: number;
}

const documentRegistry = new Map<string, RegistryEntry>();
let currentPageList: PageEntry[] = [];
let basePageSize: BasePageSize | null = null;

function destroyQuietly(doc: PDFDocumentProxy): Promise<void> {
  return doc.destroy().catch(() => undefined);
}

function isOpen(doc: PDFDocumentProxy): boolean {
  return !doc.loadingTask.destroyed;
}

async function openSource(source: PdfSource): Promise<void> {
  const held = documentRegistry.get(source.id);
  if (held && held.data === source.data && isOpen(held.doc)) return;
  if (held) {
    documentRegistry.delete(source.id);
    void destroyQuietly(held.doc);
  }
  // pdf.js takes over the array it is given; the source keeps its own.
  const doc = await getDocument({ data: source.data.slice() }).promise;
  documentRegistry.set(source.id, { data: source.data, doc });
}

/** Makes the registry hold exactly one opened document per listed source.
 * When a document cannot be opened this fails with pdf.js's error and the
 * documents of the sources that were current stay open. */
export async function syncDocuments(sources: PdfSource[]): Promise<void> {
  await Promise.all(sources.map(openSource));
  const listed = new Set(sources.map((s) => s.id));
  for (const [id, held] of [...documentRegistry]) {
    if (listed.has(id)) continue;
    void destroyQuietly(held.doc);
    documentRegistry.delete(id);
  }
}

/** Destroys every registered document and forgets the page list, the base
 * size, the waiting renders and every cached picture. */
export async function destroyAllDocuments(): Promise<void> {
  const docs = [...documentRegistry.values()].map((held) => held.doc);
  documentRegistry.clear();
  currentPageList = [];
  basePageSize = null;
  clearRenderQueue();
  clearBitmaps();
  await Promise.all(docs.map(destroyQuietly));
}

export function documentFor(sourceId: string): PDFDocumentProxy | null {
  return documentRegistry.get(sourceId)?.doc ?? null;
}

export function setCurrentPageList(list: unknown): void {
  currentPageList = Array.isArray(list) ? (list as PageEntry[]) : [];
}

export function getCurrentPageList(): PageEntry[] {
  return currentPageList;
}

/** The entry at a 1-based position, or null outside the list. */
export function entryAt(position: number, list: PageEntry[] | null | undefined = currentPageList): PageEntry | null {
  if (!Array.isArray(list) || !Number.isInteger(position)) return null;
  if (position < 1 || position > list.length) return null;
  return list[position - 1] ?? null;
}

export async function resolvePage(
  position: number,
  list: PageEntry[] | null | undefined = currentPageList,
): Promise<ResolvedPage | null> {
  const entry = entryAt(position, list);
  if (!entry) return null;
  const doc = documentFor(entry.sourceId);
  if (!doc) return null;
  if (!Number.isInteger(entry.sourcePage) || entry.sourcePage < 1 || entry.sourcePage > doc.numPages) return null;
  const page = await doc.getPage(entry.sourcePage);
  return { page, doc, entry, cacheKey: pageCacheKey(entry) };
}

/** The document of the first page's source, else the first registered one. */
export function primaryDocument(): PDFDocumentProxy | null {
  if (documentRegistry.size === 0) return null;
  const first = currentPageList[0];
  const ofFirst = first ? documentFor(first.sourceId) : null;
  if (ofFirst) return ofFirst;
  return documentRegistry.values().next().value?.doc ?? null;
}

/** The page's viewport with its own rotation plus the entry's quarter turns. */
export function pageViewport(page: PDFPageProxy, entry: PageEntry | null | undefined, scale: number): PageViewport {
  const rotation = (((page.rotate + entryQuadrant(entry)) % 360) + 360) % 360;
  return page.getViewport({ scale, rotation });
}

export async function measureBasePageSize(): Promise<BasePageSize | null> {
  const resolved = await resolvePage(1);
  if (!resolved) {
    basePageSize = null;
    return null;
  }
  const viewport = resolved.page.getViewport({ scale: 1, rotation: resolved.page.rotate });
  basePageSize = { width: viewport.width, height: viewport.height };
  return basePageSize;
}

export function getBasePageSize(): BasePageSize | null {
  return basePageSize;
}

export function resetBasePageSize(): void {
  basePageSize = null;
}
