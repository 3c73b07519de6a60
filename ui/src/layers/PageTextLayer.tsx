// The invisible, selectable text of one page: the PDF library's text layer,
// built off the document and swapped in whole, or the simple layer when the
// library's fails or shows nothing.
import { setLayerDimensions, TextLayer, type PageViewport } from "pdfjs-dist";
import { useEffect, useRef } from "react";
import { pageViewport, resolvePage } from "../model/registry";
import { isCancellation } from "./cancellation";
import { applyFieldHoles } from "./formFieldHoles";
import { setLayerScaleVars } from "./layerScale";
import { renderSimpleTextLayer, type TextItemLike } from "./simpleTextLayer";

export interface PageLayerProps {
  pageNumber: number;
  /** The page box the layer lies over, in CSS pixels. */
  width: number;
  height: number;
  /** CSS pixels per PDF unit of the page box. */
  scale: number;
  cacheKey: string | null;
}

interface TextContentLike {
  items: TextItemLike[];
}

function shownItemCount(content: TextContentLike): number {
  return content.items.filter((item) => typeof item.str === "string" && item.str !== "").length;
}

/** The content as a stream that holds nothing but the content, and lets go
 * of it once read. The library would wrap the content in a stream whose
 * source holds on to the text layer, and the webview keeps such a stream,
 * and so the layer with all its spans, alive after the page has gone. */
function streamOnce(content: TextContentLike): ReadableStream<TextContentLike> {
  let unread: TextContentLike | null = content;
  return new ReadableStream({
    pull(controller) {
      if (unread) controller.enqueue(unread);
      unread = null;
      controller.close();
    },
  });
}

function spanCount(element: Element): number {
  return element.querySelectorAll("span").length;
}

export function PageTextLayer({ pageNumber, width, height, scale, cacheKey }: PageLayerProps) {
  const layerRef = useRef<HTMLDivElement | null>(null);
  const generation = useRef(0);
  const inProgress = useRef<TextLayer | null>(null);

  useEffect(() => {
    const layer = layerRef.current;
    if (!layer || !(width > 0 && height > 0)) return;
    const mine = ++generation.current;
    const stale = () => generation.current !== mine;

    const finish = (spans: number) => {
      if (stale()) return;
      layer.setAttribute("data-span-count", String(spans));
      layer.style.pointerEvents = spans > 0 ? "auto" : "none";
      if (spans > 0 && !layer.querySelector(":scope > .endOfContent")) {
        const end = document.createElement("div");
        end.className = "endOfContent";
        layer.append(end);
      }
      applyFieldHoles(layer.parentElement);
    };

    const showSimple = (content: TextContentLike, viewport: PageViewport): number => {
      const spans = renderSimpleTextLayer(layer, content, viewport);
      setLayerScaleVars(layer, scale, { minFontSize: true });
      setLayerDimensions(layer, viewport);
      return spans;
    };

    const render = async () => {
      setLayerScaleVars(layer, scale, { minFontSize: true });
      const resolved = await resolvePage(pageNumber);
      if (stale() || !resolved) return;
      const viewport = pageViewport(resolved.page, resolved.entry, scale);

      let content: TextContentLike;
      try {
        content = (await resolved.page.getTextContent()) as TextContentLike;
      } catch (error) {
        if (!stale()) console.warn(`getTextContent failed page ${pageNumber}:`, error);
        return;
      }
      if (stale()) return;

      if (shownItemCount(content) === 0) {
        layer.replaceChildren();
        layer.removeAttribute("data-main-rotation");
        finish(0);
        return;
      }

      let spans: number;
      try {
        const detached = document.createElement("div");
        detached.className = "textLayer";
        setLayerScaleVars(detached, scale, { minFontSize: true });
        const library = new TextLayer({ textContentSource: streamOnce(content) as never, container: detached, viewport });
        inProgress.current = library;
        await library.render();
        if (stale()) return;
        if (spanCount(detached) > 0) {
          layer.replaceChildren(...detached.childNodes);
          spans = spanCount(layer);
          setLayerScaleVars(layer, scale, { minFontSize: true });
          setLayerDimensions(layer, viewport);
        } else {
          spans = showSimple(content, viewport);
        }
      } catch (error) {
        if (stale() || isCancellation(error)) return;
        console.warn(`TextLayer render failed page ${pageNumber}, using simple layer:`, error);
        spans = showSimple(content, viewport);
      }
      finish(spans);
    };

    render().catch((error: unknown) => {
      if (!stale() && !isCancellation(error)) console.error(`TextLayer page ${pageNumber}:`, error);
    });
    return () => {
      generation.current += 1;
      try {
        inProgress.current?.cancel();
      } catch {
        // Nothing left to cancel.
      }
      inProgress.current = null;
    };
  }, [pageNumber, width, height, scale, cacheKey]);

  useEffect(() => {
    const stopSelecting = () => layerRef.current?.classList.remove("selecting");
    window.addEventListener("pointerup", stopSelecting);
    window.addEventListener("pointercancel", stopSelecting);
    return () => {
      window.removeEventListener("pointerup", stopSelecting);
      window.removeEventListener("pointercancel", stopSelecting);
    };
  }, []);

  return (
    <div
      ref={layerRef}
      className="textLayer absolute top-0 left-0"
      data-page-text={pageNumber}
      onPointerDown={() => layerRef.current?.classList.add("selecting")}
    />
  );
}
