// The main area: one continuous column of every position of the page list
// at one common zoom. Only the positions around the current page are
// mounted; two spacers stand for the rest. Zoom gestures scale the column
// with CSS and are laid out when they pause, keeping the point under the
// middle of the view where it was.
import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, type Ref } from "react";
import { editHandle } from "../edits/editHandle";
import { handleEditKey } from "../edits/editKeys";
import { carryOverHighlights } from "../edits/pageListChange";
import type { HighlightEntry } from "../edits/types";
import { useEditModel } from "../edits/useEditModel";
import { importHighlights } from "../highlights/importHighlights";
import { useHighlightTool } from "../highlights/useHighlightTool";
import { entryQuadrant, pageCacheKey, pageIdsKey } from "../model/pageList";
import {
  destroyAllDocuments,
  getBasePageSize,
  measureBasePageSize,
  primaryDocument,
  resetBasePageSize,
  resolvePage,
  setCurrentPageList,
  syncDocuments,
  type BasePageSize,
} from "../model/registry";
import type { ImageFileInfo, PageEntry, PdfSource, SearchHit } from "../model/types";
import { clearBitmaps, evictBitmaps, maxPageBitmaps, maxThumbnails, subscribeCache } from "../render/bitmapCache";
import { pageWindowAround } from "../render/pageWindow";
import { clearRenderQueue, setRenderFocus } from "../render/renderQueue";
import { hitLockMs, hitScrollTop } from "../search/hitScroll";
import { useResolvedSearchHit, type ResolvedHit } from "../search/resolveHit";
import { thumbWave } from "../render/thumbnails";
import { messageOf } from "../shell/errorText";
import { EmptyState } from "./EmptyState";
import { PageView } from "./PageView";
import type { ViewerHandle } from "./viewerHandle";
import {
  buildViewLayout,
  clampPage,
  clampZoom,
  computeFitScale,
  currentPageAt,
  immediateCommitFactor,
  layoutOf,
  navigationLockMs,
  nonceChanged,
  pageAtViewCentre,
  pageGapPx,
  renderScaleDelayMs,
  resizeSettleMs,
  scrollTopForPage,
  scrollTopForRatio,
  viewportRatioInPage,
  wheelZoomFactor,
  zoomBadge,
  zoomCommitDelayMs,
  zoomStep,
  type ViewLayout,
} from "./viewerLayout";
import { setZoomMorph } from "./zoomMorph";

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

/** The page kept at the middle of the view through a zoom commit, and the
 * fraction of its height that sits there. */
interface ZoomAnchor {
  page: number;
  ratio: number;
  /** The layout scale and zoom the anchor waits for. */
  scale: number;
  zoom: number;
}

/** A page the current-page tracking keeps until a time on the
 * performance.now() clock. */
interface NavigationLock {
  page: number;
  until: number;
}

const noPages: PageEntry[] = [];
const noSources: PdfSource[] = [];
const fallbackRootSize = { width: 900, height: 700 };
const pageIdsWaveDelayMs = 180;

function whenIdle(run: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const handle = requestIdleCallback(run, { timeout: 250 });
    return () => cancelIdleCallback(handle);
  }
  const timer = window.setTimeout(run, 32);
  return () => clearTimeout(timer);
}

export function DocumentViewer({
  sources = noSources,
  pageList = noPages,
  scrollToPage,
  scrollNonce,
  onDocumentLoad,
  onVisiblePageChange,
  mountRadius = 12,
  warmRadius = 200,
  toolMode = "select",
  pendingImage = null,
  searchHit = null,
  highlightColor = "yellow",
  textColor = "#111827",
  textSize = "m",
  textBackground = "white",
  onHighlightsChange,
  ref,
}: DocumentViewerProps) {
  const [status, setStatus] = useState<ViewerStatus>("idle");
  const [errorText, setErrorText] = useState("");
  const [fitScale, setFitScale] = useState(1);
  const [zoom, setZoom] = useState(1);
  const [renderScale, setRenderScale] = useState(1);
  const [pageCount, setPageCount] = useState(0);
  const [anchorPage, setAnchorPage] = useState(1);
  const [baseSize, setBaseSize] = useState<BasePageSize | null>(null);

  const rootRef = useRef<HTMLElement | null>(null);
  // The scroll root as state too: it is replaced when the page list empties
  // and fills again, and its listeners must follow it.
  const [rootElement, setRootElement] = useState<HTMLElement | null>(null);
  const attachRoot = useCallback((element: HTMLElement | null) => {
    rootRef.current = element;
    setRootElement(element);
  }, []);
  const columnRef = useRef<HTMLDivElement | null>(null);
  const badgeRef = useRef<HTMLSpanElement | null>(null);

  // The latest props, read by callbacks that never change.
  const sourcesRef = useRef(sources);
  const pageListRef = useRef(pageList);
  const onDocumentLoadRef = useRef(onDocumentLoad);
  const onVisiblePageChangeRef = useRef(onVisiblePageChange);
  sourcesRef.current = sources;
  pageListRef.current = pageList;
  onDocumentLoadRef.current = onDocumentLoad;
  onVisiblePageChangeRef.current = onVisiblePageChange;

  const statusRef = useRef(status);
  const fitScaleRef = useRef(fitScale);
  const zoomRef = useRef(zoom);
  statusRef.current = status;
  fitScaleRef.current = fitScale;
  zoomRef.current = zoom;

  // Working values; they never cause a re-render.
  const zoomTarget = useRef(1);
  const committedZoom = useRef(1);
  const morphFactor = useRef(1);
  const zoomCommitting = useRef(false);
  const pendingAnchor = useRef<ZoomAnchor | null>(null);
  const navigationLock = useRef<NavigationLock | null>(null);
  const handledNonce = useRef<number | null>(null);
  const commitTimer = useRef<number | null>(null);
  const currentPage = useRef(1);
  /** The thumbnail wave a finished load leaves for its first render. */
  const loadWave = useRef<{ count: number; list: PageEntry[] } | null>(null);

  const layoutScale = fitScale * zoom;
  const rotationKey = pageList.map((entry) => `${entry.id}@${entryQuadrant(entry)}`).join("|");
  const layout = useMemo(
    () => buildViewLayout(baseSize, pageListRef.current, layoutScale, pageCount),
    // The slots follow the ids and rotations of the list, not its identity.
    [baseSize, layoutScale, pageCount, rotationKey],
  );
  const layoutRef = useRef<ViewLayout | null>(layout);
  layoutRef.current = layout;

  const { model, edits } = useEditModel({ textSize, textColor, textBackground, highlightColor, onHighlightsChange });
  const textDefaults = useMemo(() => ({ textColor, textSize, textBackground }), [textColor, textSize, textBackground]);
  useImperativeHandle(ref, () => editHandle(model), [model]);

  useLayoutEffect(() => {
    setCurrentPageList(pageList);
    setPageCount(pageList.length);
  }, [pageList]);

  // Edits belong to page positions: they follow every new page list.
  useLayoutEffect(() => {
    model.followPageList(pageList, status === "ready");
  }, [model, pageList, status]);

  // ---- zoom -------------------------------------------------------------

  const updateZoomBadge = useCallback(() => {
    const badge = badgeRef.current;
    if (!badge) return;
    const { text, hidden } = zoomBadge(zoomTarget.current);
    badge.textContent = text;
    badge.hidden = hidden;
  }, []);

  // The badge is made anew whenever the column comes back (after a page
  // list that emptied fills again): it shows the zoom from its first frame.
  const attachBadge = useCallback(
    (element: HTMLSpanElement | null) => {
      badgeRef.current = element;
      updateZoomBadge();
    },
    [updateZoomBadge],
  );

  const changeMorph = useCallback((factor: number, origin?: number) => {
    morphFactor.current = factor;
    setZoomMorph(columnRef.current, factor, origin);
  }, []);

  const applyPendingAnchor = useCallback(
    (laidOut: ViewLayout | null) => {
      const anchor = pendingAnchor.current;
      if (!anchor || !laidOut || Math.abs(laidOut.scale - anchor.scale) > 1e-9) return;
      pendingAnchor.current = null;
      const root = rootRef.current;
      const slot = layoutOf(laidOut, anchor.page);
      if (slot && root) root.scrollTop = scrollTopForRatio(slot.offset, slot.height, anchor.ratio, root.clientHeight);
      zoomCommitting.current = false;
      if (slot) {
        committedZoom.current = anchor.zoom;
        changeMorph(zoomTarget.current / anchor.zoom);
      }
    },
    [changeMorph],
  );

  /** Lays the column out at a new fit and zoom, keeping the page under the
   * middle of the view (or the given page) at the same fraction there. The
   * page under the middle, not the current page at the top of the view, is
   * what keeps the point there when the middle lies on the next page. */
  const commitZoom = useCallback(
    (fit: number, nextZoom: number, preservePage?: number) => {
      const root = rootRef.current;
      const laidOut = layoutRef.current;
      if (!primaryDocument() || !root || !laidOut) return;
      const page =
        preservePage !== undefined
          ? clampPage(preservePage, laidOut.numPages)
          : pageAtViewCentre(root.scrollTop, root.clientHeight, laidOut.layouts);
      const slot = layoutOf(laidOut, page);
      const ratio = slot ? viewportRatioInPage(root.scrollTop, root.clientHeight, slot.offset, slot.height) : 0;
      zoomCommitting.current = true;
      pendingAnchor.current = { page, ratio, scale: fit * nextZoom, zoom: nextZoom };
      zoomTarget.current = nextZoom;
      committedZoom.current = nextZoom;
      fitScaleRef.current = fit;
      zoomRef.current = nextZoom;
      setFitScale(fit);
      setZoom(nextZoom);
      updateZoomBadge();
      // The current page follows from the scroll position once the anchor
      // is applied; only a page asked for becomes current at once.
      if (preservePage !== undefined && page !== currentPage.current) {
        currentPage.current = page;
        setAnchorPage(page);
        onVisiblePageChangeRef.current?.(page);
      }
      if (Math.abs(laidOut.scale - fit * nextZoom) < 1e-9) applyPendingAnchor(laidOut);
    },
    [applyPendingAnchor, updateZoomBadge],
  );

  const cancelCommit = useCallback(() => {
    if (commitTimer.current !== null) clearTimeout(commitTimer.current);
    commitTimer.current = null;
  }, []);

  const requestZoom = useCallback(
    (requested: number) => {
      if (statusRef.current !== "ready") return;
      const target = clampZoom(requested);
      if (Math.abs(target - zoomTarget.current) < 0.0005) return;
      zoomTarget.current = target;
      updateZoomBadge();
      const root = rootRef.current;
      const column = columnRef.current;
      const factor = target / committedZoom.current;
      if (root && column && fitScaleRef.current * committedZoom.current > 0) {
        changeMorph(factor, root.scrollTop + root.clientHeight / 2 - column.offsetTop);
      }
      cancelCommit();
      const immediate = factor > immediateCommitFactor || factor < 1 / immediateCommitFactor;
      commitTimer.current = window.setTimeout(
        () => {
          commitTimer.current = null;
          commitZoom(fitScaleRef.current, zoomTarget.current);
        },
        immediate ? 0 : zoomCommitDelayMs,
      );
    },
    [cancelCommit, changeMorph, commitZoom, updateZoomBadge],
  );

  const zoomStepBy = useCallback(
    (direction: number) => requestZoom(direction > 0 ? zoomTarget.current * zoomStep : zoomTarget.current / zoomStep),
    [requestZoom],
  );

  useLayoutEffect(() => {
    applyPendingAnchor(layout);
  }, [layout, applyPendingAnchor]);

  useEffect(() => cancelCommit, [cancelCommit]);

  // ---- current page -----------------------------------------------------

  const trackVisiblePage = useCallback(() => {
    if (zoomCommitting.current) return;
    const root = rootRef.current;
    const laidOut = layoutRef.current;
    const page = root && laidOut ? currentPageAt(root, laidOut.layouts) : 1;
    const lock = navigationLock.current;
    if (lock) {
      if (page !== lock.page && performance.now() < lock.until) return;
      navigationLock.current = null;
    }
    if (page === currentPage.current) return;
    currentPage.current = page;
    setAnchorPage(page);
    onVisiblePageChangeRef.current?.(page);
  }, []);

  useEffect(() => {
    if (layout) trackVisiblePage();
  }, [layout, trackVisiblePage]);

  useEffect(() => {
    const root = rootElement;
    if (!root || status !== "ready") return;
    let frame: number | null = null;
    const onScroll = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = null;
        trackVisiblePage();
      });
    };
    root.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      root.removeEventListener("scroll", onScroll);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [rootElement, status, trackVisiblePage]);

  // ---- navigation requests ----------------------------------------------

  useLayoutEffect(() => {
    if (!nonceChanged(scrollNonce, handledNonce.current) || !scrollToPage || !layout) return;
    const slot = layoutOf(layout, scrollToPage);
    const root = rootRef.current;
    if (!slot || !root) return;
    handledNonce.current = scrollNonce!;
    currentPage.current = scrollToPage;
    setAnchorPage(scrollToPage);
    navigationLock.current = { page: scrollToPage, until: performance.now() + navigationLockMs };
    onVisiblePageChangeRef.current?.(scrollToPage);
    root.scrollTop = scrollTopForPage(slot.offset);
  }, [layout, scrollToPage, scrollNonce]);

  useHighlightTool(toolMode === "highlight" && status === "ready", model.addHighlight);

  // ---- search hit -------------------------------------------------------

  /** Puts the hit 32 % down the view and keeps its page current meanwhile. */
  const scrollToHit = useCallback((hit: ResolvedHit) => {
    const root = rootRef.current;
    const slot = layoutOf(layoutRef.current, hit.pageNumber);
    if (!root || !slot) return;
    currentPage.current = hit.pageNumber;
    setAnchorPage(hit.pageNumber);
    navigationLock.current = { page: hit.pageNumber, until: performance.now() + hitLockMs };
    onVisiblePageChangeRef.current?.(hit.pageNumber);
    root.scrollTop = hitScrollTop(slot, hit.pageSize, hit.rects, root.clientHeight);
  }, []);
  const resolvedHit = useResolvedSearchHit(searchHit, { pageList: () => pageListRef.current, scrollToHit });

  // ---- loading ----------------------------------------------------------

  const sourceKey = sources.map((s) => s.id).join("|");
  useEffect(() => {
    let superseded = false;
    const load = async () => {
      const list = pageListRef.current;
      const current = sourcesRef.current;
      if (current.length === 0 || list.length === 0) {
        setPageCount(0);
        setStatus("idle");
        setZoom(1);
        setRenderScale(1);
        committedZoom.current = 1;
        morphFactor.current = 1;
        model.clearEdits();
        if (current.length === 0) await destroyAllDocuments();
        return;
      }
      handledNonce.current = null;
      setStatus("loading");
      setErrorText("");
      setBaseSize(null);

      clearRenderQueue();
      clearBitmaps();
      resetBasePageSize();
      setCurrentPageList(list);
      await syncDocuments(current);
      if (superseded) return;

      const first = await resolvePage(1, list);
      if (superseded) return;
      if (!first) throw new Error("No pages to display");
      const firstSize = first.page.getViewport({ scale: 1, rotation: first.page.rotate });
      const root = rootRef.current;
      const size = root ? { width: root.clientWidth, height: root.clientHeight } : fallbackRootSize;
      const fit = computeFitScale(size.width, size.height, firstSize.width, firstSize.height);
      await measureBasePageSize();
      if (superseded) return;

      const count = pageListRef.current.length;
      fitScaleRef.current = fit;
      zoomRef.current = 1;
      setFitScale(fit);
      setZoom(1);
      setRenderScale(fit);
      setPageCount(count);
      zoomTarget.current = 1;
      committedZoom.current = 1;
      changeMorph(1);
      currentPage.current = 1;
      setAnchorPage(1);
      setBaseSize(getBasePageSize());
      model.clearEdits();
      setStatus("ready");
      updateZoomBadge();
      onDocumentLoadRef.current?.({ numPages: count });

      // The documents' own highlights, read after the load has emptied the
      // edit lists, are the start undo cannot go behind. They belong to the
      // page list they were read for.
      model.resetHistory();
      const loaded = pageListRef.current;
      importHighlights(loaded)
        .then((found) => {
          if (superseded) return;
          // Pages turned meanwhile turn the highlights read for them.
          const kept = carryOverHighlights(found, loaded, pageListRef.current);
          if (kept) model.applyLoadedHighlights(kept);
        })
        .catch((error: unknown) => {
          if (superseded) return;
          console.warn("Failed to load PDF highlights:", error);
          model.resetHistory();
        });
      setRenderFocus(1);
      loadWave.current = { count, list: pageListRef.current };
      requestAnimationFrame(() => {
        if (!superseded) trackVisiblePage();
      });
    };
    load().catch((error: unknown) => {
      if (superseded) return;
      setStatus("error");
      setErrorText(messageOf(error));
    });
    return () => {
      superseded = true;
    };
  }, [sourceKey, warmRadius, changeMorph, trackVisiblePage, updateZoomBadge, model]);

  // ---- prefetch, eviction and render scale ------------------------------

  // The thumbnail wave of a load starts once the page views of the first
  // pages have queued their bitmaps, so that those run first.
  useEffect(() => {
    const wave = loadWave.current;
    if (status !== "ready" || !wave) return;
    loadWave.current = null;
    thumbWave(1, wave.count, warmRadius, wave.list);
  }, [status, warmRadius]);

  useEffect(() => {
    if (status !== "ready" || pageCount === 0) return;
    setRenderFocus(anchorPage);
    evictBitmaps(anchorPage, warmRadius, maxThumbnails, maxPageBitmaps, pageListRef.current);
    return whenIdle(() => thumbWave(anchorPage, pageCount, warmRadius, pageListRef.current));
  }, [status, anchorPage, pageCount, warmRadius]);

  // Every mounted page stores its bitmap, and 25 are mounted: the cache is
  // held to its maximum also when bitmaps arrive between page changes.
  useEffect(() => {
    if (status !== "ready") return;
    let pending = false;
    const unsubscribe = subscribeCache((_key, kind) => {
      if (kind !== "main" || pending) return;
      pending = true;
      queueMicrotask(() => {
        pending = false;
        evictBitmaps(currentPage.current, warmRadius, maxThumbnails, maxPageBitmaps, pageListRef.current);
      });
    });
    return unsubscribe;
  }, [status, warmRadius]);

  const idsKey = pageIdsKey(pageList);
  const previousIdsKey = useRef(idsKey);
  useEffect(() => {
    if (previousIdsKey.current === idsKey) return;
    previousIdsKey.current = idsKey;
    if (statusRef.current !== "ready" || pageListRef.current.length === 0) return;
    const timer = window.setTimeout(() => {
      const list = pageListRef.current;
      thumbWave(currentPage.current, list.length, warmRadius, list);
    }, pageIdsWaveDelayMs);
    return () => clearTimeout(timer);
  }, [idsKey, warmRadius]);

  useEffect(() => {
    if (status !== "ready") return;
    const timer = window.setTimeout(() => setRenderScale(layoutScale), renderScaleDelayMs);
    return () => clearTimeout(timer);
  }, [status, layoutScale]);

  // ---- resize, keys and wheel -------------------------------------------

  const hasPages = pageCount > 0;
  useEffect(() => {
    const root = rootElement;
    if (!root || status !== "ready" || !hasPages) return;
    let timer: number | null = null;
    const observer = new ResizeObserver(() => {
      if (timer !== null) clearTimeout(timer);
      timer = window.setTimeout(() => {
        timer = null;
        const base = getBasePageSize();
        if (!base) return;
        const fit = computeFitScale(root.clientWidth, root.clientHeight, base.width, base.height);
        if (Math.abs(fit - fitScaleRef.current) >= 0.01) commitZoom(fit, zoomTarget.current);
      }, resizeSettleMs);
    });
    observer.observe(root);
    return () => {
      observer.disconnect();
      if (timer !== null) clearTimeout(timer);
    };
  }, [rootElement, status, hasPages, commitZoom]);

  useEffect(() => {
    if (status !== "ready") return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (handleEditKey(event, model)) return;
      if (!(event.ctrlKey || event.metaKey)) return;
      if (event.key === "+" || event.key === "=") zoomStepBy(1);
      else if (event.key === "-" || event.key === "_") zoomStepBy(-1);
      else if (event.key === "0") requestZoom(1);
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [status, zoomStepBy, requestZoom, model]);

  useEffect(() => {
    const root = rootElement;
    if (!root || status !== "ready") return;
    const onWheel = (event: WheelEvent) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      event.preventDefault();
      requestZoom(zoomTarget.current * wheelZoomFactor(event.deltaY, event.deltaMode));
    };
    root.addEventListener("wheel", onWheel, { passive: false });
    return () => root.removeEventListener("wheel", onWheel);
  }, [rootElement, status, requestZoom]);

  // ---- markup -----------------------------------------------------------

  if (sources.length === 0 || pageList.length === 0) return <EmptyState />;

  const mounted = pageWindowAround(anchorPage, pageCount, mountRadius);
  const views = [];
  let topSpace = 0;
  let bottomSpace = 0;
  if (layout) {
    const first = layout.layouts[mounted.start];
    const last = layout.layouts[mounted.end];
    topSpace = first.offset;
    bottomSpace = Math.max(0, layout.totalHeight - (last.offset + last.height + pageGapPx));
    for (let index = mounted.start; index <= mounted.end; index += 1) {
      const slot = layout.layouts[index];
      views.push(
        <PageView
          key={slot.pageNumber}
          pageNumber={slot.pageNumber}
          cacheKey={pageCacheKey(pageList[index])}
          renderScale={renderScale}
          layoutScale={layoutScale}
          width={slot.width}
          height={slot.height}
          anchorPage={anchorPage}
          interactive={Math.abs(slot.pageNumber - anchorPage) <= 1}
          toolMode={toolMode}
          pendingImage={pendingImage}
          edits={edits}
          model={model}
          textDefaults={textDefaults}
          searchHit={resolvedHit?.pageNumber === slot.pageNumber ? resolvedHit : null}
        />,
      );
    }
  }

  return (
    <main
      ref={attachRoot}
      data-pdf-scroll-root
      className="sm-scroll relative min-w-0 flex-1 overflow-x-hidden overflow-y-auto bg-gray-100"
      style={{ overflowAnchor: "none" }}
    >
      {status === "ready" && (
        <>
          <div className="pointer-events-none sticky top-3 z-30 flex h-0 items-start justify-end pr-3">
            <span
              ref={attachBadge}
              className="min-w-15 rounded-md bg-gray-900/80 px-2 py-1 text-center text-[11px] text-white tabular-nums shadow"
            />
          </div>
          <div
            ref={columnRef}
            className="flex min-h-full flex-col items-center px-4 py-8"
            style={{ transformOrigin: "50% var(--sm-zoom-origin, 50%)" }}
          >
            <div aria-hidden="true" className="shrink-0" style={{ height: topSpace }} />
            {views}
            <div aria-hidden="true" className="shrink-0" style={{ height: bottomSpace }} />
          </div>
        </>
      )}
      {status === "loading" && (
        <div className="flex h-full items-center justify-center gap-2 text-sm text-gray-500">
          <span className="h-4 w-4 animate-spin rounded-full border-2 border-gray-300 border-t-blue-600" />
          Loading document…
        </div>
      )}
      {status === "error" && (
        <div className="flex items-start justify-center p-8">
          <div className="max-w-xl rounded-md border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700">
            <span className="font-semibold">Failed to load PDF:</span> {errorText}
          </div>
        </div>
      )}
    </main>
  );
}
