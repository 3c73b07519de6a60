// One mounted position of the viewer: the page bitmap from the bitmap cache
// (rendered through the render queue at the render scale), and on the
// current page and its neighbours the form and text layers. The slot has
// page 1's size; the page is drawn in its own proportions in a page box
// fitted into the slot, and every layer lies over that box.
import { AnnotationMode, type RenderTask } from "pdfjs-dist";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { EditModel, EditState } from "../edits/editModel";
import { HighlightLayer } from "../highlights/HighlightLayer";
import { PageAnnotationLayer } from "../layers/PageAnnotationLayer";
import { PageTextLayer } from "../layers/PageTextLayer";
import { pageViewport, resolvePage } from "../model/registry";
import type { ImageFileInfo } from "../model/types";
import { PageEditLayers, type TextDefaults } from "../overlays/PageEditLayers";
import {
  getAnyPageBitmap,
  getPageBitmap,
  isBitmapClosed,
  putPageBitmap,
  subscribeCache,
  type Bitmap,
} from "../render/bitmapCache";
import { bitmapOf, documentCanvas, opaqueContext, releaseCanvas } from "../render/canvas";
import { enqueueRender, isRenderCancelled, whenKeyIdle } from "../render/renderQueue";
import type { ResolvedHit } from "../search/resolveHit";
import { SearchHitLayer } from "../search/SearchHitLayer";
import { OverlayBoundary } from "./OverlayBoundary";
import { fitPageBox, type PageBox, type Size } from "./pageBox";
import { mainRenderKey, scaleKeyOf } from "./viewerLayout";

export interface PageViewProps {
  pageNumber: number;
  cacheKey: string | null;
  renderScale: number;
  layoutScale: number;
  /** The slot's size in CSS pixels. */
  width: number;
  height: number;
  anchorPage: number;
  /** The current page or one next to it: it carries the layers. */
  interactive: boolean;
  toolMode: string;
  pendingImage: ImageFileInfo | null;
  /** The edit lists and selections of every page; the layers pick this page's. */
  edits: EditState;
  model: EditModel;
  textDefaults: TextDefaults;
  /** The resolved search hit when it lies on this page. */
  searchHit: ResolvedHit | null;
}

/** One render of this view's page bitmap at one scale. */
interface RenderWork {
  key: string;
  cacheKey: string;
  scaleKey: string;
  renderScale: number;
  pageNumber: number;
  cancelled: boolean;
  task: RenderTask | null;
}

type WorkOutcome = "done" | "stopped";

function isLibraryCancellation(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "RenderingCancelledException";
}

function supersede(work: RenderWork | null): void {
  if (!work || work.cancelled) return;
  work.cancelled = true;
  try {
    work.task?.cancel();
  } catch {
    // The render has ended already.
  }
}

export function PageView({
  pageNumber,
  cacheKey,
  renderScale,
  layoutScale,
  width,
  height,
  anchorPage,
  interactive,
  toolMode,
  pendingImage,
  edits,
  model,
  textDefaults,
  searchHit,
}: PageViewProps) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [painted, setPainted] = useState(false);
  const lastBitmap = useRef<Bitmap | null>(null);
  const workRef = useRef<RenderWork | null>(null);
  const [ownSize, setOwnSize] = useState<{ cacheKey: string; size: Size } | null>(null);
  const own = ownSize !== null && ownSize.cacheKey === cacheKey ? ownSize.size : null;
  const box = fitPageBox({ width, height }, own, layoutScale);
  const boxRef = useRef<PageBox>(box);
  boxRef.current = box;
  const layoutRef = useRef({ layoutScale, slot: { width, height } });
  layoutRef.current = { layoutScale, slot: { width, height } };
  const scaleKey = scaleKeyOf(renderScale);

  // The page's own size, which places its box in the slot.
  useEffect(() => {
    if (cacheKey === null) return;
    let live = true;
    resolvePage(pageNumber)
      .then((resolved) => {
        if (!live || !resolved || resolved.cacheKey !== cacheKey) return;
        const viewport = pageViewport(resolved.page, resolved.entry, 1);
        setOwnSize({ cacheKey, size: { width: viewport.width, height: viewport.height } });
      })
      .catch((error: unknown) => {
        if (live) console.error(`Failed to read the size of page ${pageNumber}:`, error);
      });
    return () => {
      live = false;
    };
  }, [pageNumber, cacheKey]);

  const setCssSize = useCallback(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    canvas.style.width = `${boxRef.current.width}px`;
    canvas.style.height = `${boxRef.current.height}px`;
  }, []);

  const blitBitmap = useCallback(
    (bitmap: Bitmap) => {
      const canvas = canvasRef.current;
      if (!canvas || isBitmapClosed(bitmap)) return false;
      setCssSize();
      if (bitmap !== lastBitmap.current || canvas.width !== bitmap.width || canvas.height !== bitmap.height) {
        if (canvas.width !== bitmap.width) canvas.width = bitmap.width;
        if (canvas.height !== bitmap.height) canvas.height = bitmap.height;
        const context = canvas.getContext("2d");
        if (!context) return false;
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.clearRect(0, 0, canvas.width, canvas.height);
        context.drawImage(bitmap, 0, 0);
      }
      lastBitmap.current = bitmap;
      setPainted(true);
      return true;
    },
    [setCssSize],
  );

  const paintPage = useCallback(
    (exactOnly: boolean): boolean => {
      if (cacheKey === null) return false;
      const candidates = [
        getPageBitmap(cacheKey, scaleKey)?.bitmap,
        lastBitmap.current,
        exactOnly ? null : getAnyPageBitmap(cacheKey)?.bitmap,
      ];
      const bitmap = candidates.find((b): b is Bitmap => !!b && !isBitmapClosed(b));
      return bitmap ? blitBitmap(bitmap) : false;
    },
    [cacheKey, scaleKey, blitBitmap],
  );

  const repaint = useCallback(() => paintPage(true) || paintPage(false), [paintPage]);
  const repaintRef = useRef(repaint);
  repaintRef.current = repaint;

  // A new page in this slot starts from its placeholder.
  useLayoutEffect(() => {
    lastBitmap.current = null;
    setPainted(false);
  }, [cacheKey]);

  useEffect(
    () =>
      subscribeCache((key, kind) => {
        if (kind === "main" && key === cacheKey) repaintRef.current();
      }),
    [cacheKey],
  );

  const paintedRef = useRef(painted);
  paintedRef.current = painted;
  useLayoutEffect(() => {
    if (paintedRef.current) setCssSize();
    else repaintRef.current();
  }, [box.width, box.height, setCssSize]);

  const renderWork = useCallback(
    async (work: RenderWork): Promise<WorkOutcome> => {
      if (work.cancelled) return "stopped";
      if (getPageBitmap(work.cacheKey, work.scaleKey)) {
        repaintRef.current();
        return "done";
      }
      const resolved = await resolvePage(work.pageNumber);
      if (work.cancelled || !resolved || resolved.cacheKey !== work.cacheKey) return "stopped";
      // Rendered at the size its box is shown at when the render scale is
      // the layout scale.
      const { layoutScale: shownScale, slot } = layoutRef.current;
      const fit = fitPageBox(slot, pageViewport(resolved.page, resolved.entry, 1), shownScale).scale / shownScale;
      const viewport = pageViewport(resolved.page, resolved.entry, work.renderScale * fit);
      const canvas = documentCanvas(Math.max(1, Math.round(viewport.width)), Math.max(1, Math.round(viewport.height)));
      const task = resolved.page.render({
        canvas: null,
        canvasContext: opaqueContext(canvas) as CanvasRenderingContext2D,
        viewport,
        annotationMode: AnnotationMode.DISABLE,
      });
      work.task = task;
      await task.promise;
      work.task = null;
      if (work.cancelled) return "stopped";
      const bitmap = await bitmapOf(canvas);
      putPageBitmap(work.cacheKey, bitmap, { width: bitmap.width, height: bitmap.height, scaleKey: work.scaleKey });
      if (!work.cancelled) blitBitmap(bitmap);
      return "done";
    },
    [blitBitmap],
  );

  const request = useCallback(
    (work: RenderWork) => {
      enqueueRender({ key: work.key, pageNumber: work.pageNumber, kind: "main", fn: () => renderWork(work) })
        .then((outcome) => {
          // Null: the key was being rendered by a view that has been replaced
          // since; ask again once that render has settled.
          if (outcome !== null || work.cancelled) return;
          void whenKeyIdle(work.key).then(() => {
            if (!work.cancelled && workRef.current === work && !getPageBitmap(work.cacheKey, work.scaleKey)) {
              request(work);
            }
          });
        })
        .catch((error: unknown) => {
          if (isRenderCancelled(error) || isLibraryCancellation(error)) return;
          console.error(`Failed to render page ${work.pageNumber}:`, error);
        });
    },
    [renderWork],
  );

  useEffect(() => {
    repaintRef.current();
    if (cacheKey === null) return;
    const key = mainRenderKey(cacheKey, scaleKey);
    let work = workRef.current;
    if (!work || work.cancelled || work.key !== key || work.pageNumber !== pageNumber) {
      supersede(work);
      work = { key, cacheKey, scaleKey, renderScale, pageNumber, cancelled: false, task: null };
      workRef.current = work;
    }
    request(work);
  }, [pageNumber, cacheKey, renderScale, scaleKey, anchorPage, request]);

  useEffect(() => {
    const canvas = canvasRef.current;
    return () => {
      supersede(workRef.current);
      if (canvas) releaseCanvas(canvas);
    };
  }, []);

  const layerProps = { pageNumber, width: box.width, height: box.height, scale: box.scale, cacheKey };
  const layerKey = `${pageNumber}:${layoutScale.toFixed(3)}`;
  // The layers wait for the page's own size, so they are laid out once, over
  // the box the page is drawn in.
  const boxKnown = own !== null;
  return (
    <div data-page={pageNumber} className="relative mb-6 flex shrink-0 flex-col items-center">
      <div className="relative shrink-0" style={{ width, height }}>
        <div
          className="sm-page-stack absolute overflow-visible rounded-sm bg-white shadow"
          style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
        >
          {!painted && (
            <div className="sm-page-placeholder absolute inset-0 rounded-sm bg-linear-to-b from-gray-100 to-gray-200" />
          )}
          <canvas
            ref={canvasRef}
            className={`absolute top-0 left-0 ${painted ? "opacity-100" : "opacity-0"}`}
            style={{ width: box.width, height: box.height }}
          />
          {interactive && boxKnown && (
            <OverlayBoundary pageNumber={pageNumber} resetKey={layerKey}>
              <PageAnnotationLayer {...layerProps} />
              <PageTextLayer {...layerProps} />
            </OverlayBoundary>
          )}
          {boxKnown && (
            <PageEditLayers
              pageNumber={pageNumber}
              width={box.width}
              height={box.height}
              layoutScale={layoutScale}
              interactive={interactive}
              toolMode={toolMode}
              pendingImage={pendingImage}
              edits={edits}
              model={model}
              textDefaults={textDefaults}
            >
              <HighlightLayer
                pageNumber={pageNumber}
                width={box.width}
                height={box.height}
                highlights={edits.highlights}
                selectedId={edits.selectedHighlightId}
                onSelect={model.selectHighlight}
                onDelete={model.deleteHighlight}
              />
              {searchHit && searchHit.rects.length > 0 && (
                <SearchHitLayer pageNumber={pageNumber} width={box.width} height={box.height} hit={searchHit} />
              )}
            </PageEditLayers>
          )}
        </div>
      </div>
      <span className="absolute top-full left-1/2 mt-1 -translate-x-1/2 text-[11px] text-gray-400 tabular-nums">{pageNumber}</span>
    </div>
  );
}
