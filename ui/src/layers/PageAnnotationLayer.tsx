// The page's annotations as HTML, chiefly its form fields. Values typed or
// picked go to the document's annotation storage, which outlives the layer
// and fills the fields again whenever the layer is rebuilt.
import { AnnotationLayer, setLayerDimensions } from "pdfjs-dist";
import { useEffect, useRef } from "react";
import { noteInlineFieldNames } from "../model/inlineFieldNames";
import { pageViewport, resolvePage } from "../model/registry";
import { isCancellation } from "./cancellation";
import { fieldHolesOf, fieldSectionSelector, setFieldHoles } from "./formFieldHoles";
import { setLayerScaleVars } from "./layerScale";
import { ExternalLinkService } from "./linkService";
import type { PageLayerProps } from "./PageTextLayer";

interface AnnotationData {
  subtype?: unknown;
  id?: unknown;
  rect?: unknown;
  fieldName?: unknown;
}

export function PageAnnotationLayer({ pageNumber, width, height, scale, cacheKey }: PageLayerProps) {
  const layerRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    const layer = layerRef.current;
    if (!layer || !(width > 0 && height > 0)) return;
    let cancelled = false;
    let library: AnnotationLayer | null = null;

    const render = async () => {
      layer.replaceChildren();
      layer.removeAttribute("data-main-rotation");
      setFieldHoles(layer, []);
      setLayerScaleVars(layer, scale);
      const resolved = await resolvePage(pageNumber);
      if (cancelled || !resolved) return;
      const { page, doc, entry } = resolved;
      const viewport = pageViewport(page, entry, scale);

      let annotations: AnnotationData[];
      try {
        annotations = (await page.getAnnotations({ intent: "display" })) as AnnotationData[];
      } catch (error) {
        console.warn(`getAnnotations failed page ${pageNumber}:`, error);
        annotations = [];
      }
      if (cancelled) return;
      noteInlineFieldNames(doc.annotationStorage, annotations);
      // Highlights are shown and edited by the page's own highlight layer.
      const shown = annotations.filter((annotation) => annotation.subtype !== "Highlight");
      if (shown.length === 0) {
        setLayerDimensions(layer, viewport);
        return;
      }

      try {
        const linkService = new ExternalLinkService(() => doc.numPages);
        library = new AnnotationLayer({
          div: layer,
          page,
          viewport,
          linkService,
          annotationStorage: doc.annotationStorage,
          accessibilityManager: null,
          annotationCanvasMap: null,
          annotationEditorUIManager: null,
          structTreeLayer: null,
          commentManager: null,
        });
        await library.render({
          viewport,
          div: layer,
          annotations: shown,
          page,
          linkService: linkService as never,
          annotationStorage: doc.annotationStorage,
          renderForms: true,
        });
      } catch (error) {
        if (cancelled || isCancellation(error)) return;
        console.warn(`AnnotationLayer render failed page ${pageNumber}:`, error);
        layer.replaceChildren();
        return;
      }
      if (cancelled) return;
      setLayerScaleVars(layer, scale);
      setLayerDimensions(layer, viewport);
      const sectionIds = [...layer.querySelectorAll(fieldSectionSelector)]
        .map((section) => section.getAttribute("data-annotation-id"))
        .filter((id): id is string => id !== null);
      setFieldHoles(layer, fieldHolesOf(sectionIds, shown, viewport.rawDims as never));
    };

    render().catch((error: unknown) => {
      if (!cancelled && !isCancellation(error)) console.error(`AnnotationLayer page ${pageNumber}:`, error);
    });
    return () => {
      cancelled = true;
      try {
        (library as { destroy?: () => void } | null)?.destroy?.();
      } catch {
        // Nothing left to destroy.
      }
    };
  }, [pageNumber, width, height, scale, cacheKey]);

  return <div ref={layerRef} className="annotationLayer absolute top-0 left-0" data-page-annot={pageNumber} />;
}
