// The main area: loads the opened sources into the document registry,
// reports each completed load to the shell and lays out one slot per
// position of the page list.
import { useEffect, useImperativeHandle, useRef, useState, type Ref } from "react";
import { emptyEdits } from "../edits/types";
import type { HighlightEntry } from "../edits/types";
import { entryQuadrant } from "../model/pageList";
import {
  destroyAllDocuments,
  getBasePageSize,
  measureBasePageSize,
  resetBasePageSize,
  resolvePage,
  setCurrentPageList,
  syncDocuments,
} from "../model/registry";
import type { ImageFileInfo, PageEntry, PdfSource, SearchHit } from "../model/types";
import { messageOf } from "../shell/errorText";
import { EmptyState } from "./EmptyState";
import type { ViewerHandle } from "./viewerHandle";

export interface DocumentViewerProps {
  sources?: PdfSource[];
  pageList?: PageEntry[];
  scrollToPage?: number;
  scrollNonce?: number;
  onDocumentLoad?: (info: { numPages: number }) => void;
  onVisiblePageChange?: (page: number) => void;
  mountRadius?: number;
  warmRadius?: number;
  toolMode?: string;
  pendingImage?: ImageFileInfo | null;
  searchHit?: SearchHit | null;
  highlightColor?: string;
  textColor?: string;
  textSize?: string;
  textBackground?: string;
  onHighlightsChange?: (list: HighlightEntry[]) => void;
  ref?: Ref<ViewerHandle>;
}

type ViewerStatus = "idle" | "loading" | "ready" | "error";

const noPages: PageEntry[] = [];
const noSources: PdfSource[] = [];

export function DocumentViewer({
  sources = noSources,
  pageList = noPages,
  onDocumentLoad,
  onHighlightsChange,
  warmRadius = 200,
  ref,
}: DocumentViewerProps) {
  const [status, setStatus] = useState<ViewerStatus>("idle");
  const [errorText, setErrorText] = useState("");
  const sourcesRef = useRef(sources);
  const pageListRef = useRef(pageList);
  const onDocumentLoadRef = useRef(onDocumentLoad);
  const onHighlightsChangeRef = useRef(onHighlightsChange);
  sourcesRef.current = sources;
  pageListRef.current = pageList;
  onDocumentLoadRef.current = onDocumentLoad;
  onHighlightsChangeRef.current = onHighlightsChange;

  useImperativeHandle(
    ref,
    () => ({
      getEdits: emptyEdits,
      focusHighlight: () => null,
      applyTextStyleToSelected: () => undefined,
      applyHighlightColorToSelected: () => undefined,
    }),
    [],
  );

  useEffect(() => {
    onHighlightsChangeRef.current?.([]);
  }, []);

  useEffect(() => {
    setCurrentPageList(pageList);
  }, [pageList]);

  const sourceKey = sources.map((s) => s.id).join("|");
  useEffect(() => {
    let superseded = false;
    const load = async () => {
      const list = pageListRef.current;
      const current = sourcesRef.current;
      if (current.length === 0 || list.length === 0) {
        setStatus("idle");
        if (current.length === 0) await destroyAllDocuments();
        return;
      }
      setStatus("loading");
      setErrorText("");
      resetBasePageSize();
      setCurrentPageList(list);
      await syncDocuments(current);
      if (superseded) return;
      const first = await resolvePage(1, list);
      if (superseded) return;
      if (!first) throw new Error("No pages to display");
      await measureBasePageSize();
      if (superseded) return;
      setStatus("ready");
      onDocumentLoadRef.current?.({ numPages: list.length });
    };
    load().catch((error: unknown) => {
      if (superseded) return;
      setStatus("error");
      setErrorText(messageOf(error));
    });
    return () => {
      superseded = true;
    };
  }, [sourceKey, warmRadius]);

  if (sources.length === 0 || pageList.length === 0) return <EmptyState />;

  if (status === "loading") {
    return (
      <div className="flex min-w-0 flex-1 items-center justify-center gap-2 bg-gray-100 text-sm text-gray-500">
        <span className="h-4 w-4 animate-spin rounded-full border-2 border-gray-300 border-t-blue-600" />
        Loading document…
      </div>
    );
  }

  if (status === "error") {
    return (
      <div className="flex min-w-0 flex-1 items-start justify-center bg-gray-100 p-8">
        <div className="max-w-xl rounded-md border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700">
          <span className="font-semibold">Failed to load PDF:</span> {errorText}
        </div>
      </div>
    );
  }

  const base = getBasePageSize() ?? { width: 612, height: 792 };
  return (
    <main data-pdf-scroll-root className="sm-scroll min-w-0 flex-1 overflow-x-hidden overflow-y-auto bg-gray-100">
      <div className="flex min-h-full flex-col items-center px-4 py-8">
        {pageList.map((entry, i) => {
          const turned = entryQuadrant(entry) % 180 !== 0;
          const aspect = turned ? `${base.height} / ${base.width}` : `${base.width} / ${base.height}`;
          return (
            <div key={entry.id} data-page={i + 1} className="mb-6 flex w-full flex-col items-center">
              <div
                className="sm-page-stack w-full max-w-3xl rounded-sm bg-white shadow"
                style={{ aspectRatio: aspect }}
              />
              <span className="mt-1 text-[11px] text-gray-400 tabular-nums">{i + 1}</span>
            </div>
          );
        })}
      </div>
    </main>
  );
}
