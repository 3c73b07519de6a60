// One slot of the rail: the page's picture, painted from the thumbnail cache
// (rendered through the render queue when it is missing), and its number.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { pageCacheKey } from "../model/pageList";
import { entryAt, getCurrentPageList } from "../model/registry";
import type { PageEntry } from "../model/types";
import { getThumb, subscribeCache } from "../render/bitmapCache";
import { releaseCanvas } from "../render/canvas";
import { enqueueRender, isRenderCancelled } from "../render/renderQueue";
import { defaultThumbAspect, paintThumb, renderThumbnail, thumbJobKey } from "../render/thumbnails";

export { defaultThumbAspect };

/** Width of the picture inside the frame's 2 px padding. */
const pictureMaxWidth = 104;
/** Tallest picture that leaves room for the number within the 180 px slot. */
const pictureMaxHeight = 150;

/** The picture box for a page shape: full width, unless the page is so tall
 * that the picture would leave the slot. */
export function pictureBoxWidth(aspect: number): number {
  return Math.min(pictureMaxWidth, pictureMaxHeight * aspect);
}

export interface PageThumbnailProps {
  pageNumber: number;
  pageEntry?: PageEntry;
  isActive: boolean;
  isSelected?: boolean;
  organizeMode?: boolean;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  enabled?: boolean;
}

export function PageThumbnail({
  pageNumber,
  pageEntry,
  isActive,
  isSelected = false,
  organizeMode = false,
  onClick,
  enabled = true,
}: PageThumbnailProps) {
  const cacheKey = pageCacheKey(pageEntry ?? entryAt(pageNumber, getCurrentPageList()));
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const boxRef = useRef<HTMLSpanElement | null>(null);
  const [painted, setPainted] = useState(false);
  const [aspect, setAspect] = useState(defaultThumbAspect);

  const paint = useCallback((): boolean => {
    const thumb = cacheKey === null ? null : getThumb(cacheKey);
    if (!thumb) return false;
    if (thumb.aspect) {
      // The box takes the picture's shape before the canvas is sized to it.
      if (boxRef.current) {
        boxRef.current.style.width = `${pictureBoxWidth(thumb.aspect)}px`;
        boxRef.current.style.aspectRatio = String(thumb.aspect);
      }
      setAspect(thumb.aspect);
    }
    const done = paintThumb(canvasRef.current, thumb);
    if (done) setPainted(true);
    return done;
  }, [cacheKey]);

  useEffect(
    () =>
      subscribeCache((key, kind) => {
        if (kind === "thumb" && key === cacheKey) paint();
      }),
    [cacheKey, paint],
  );

  useEffect(() => {
    const canvas = canvasRef.current;
    return () => {
      if (canvas) releaseCanvas(canvas);
    };
  }, []);

  useEffect(() => {
    if (!enabled || cacheKey === null) return;
    setPainted(false);
    if (paint()) return;
    let isVoid = false;
    enqueueRender({
      key: thumbJobKey(cacheKey),
      pageNumber,
      kind: "thumb",
      fn: async () => {
        if (isVoid) return null;
        const thumb = await renderThumbnail(pageNumber, getCurrentPageList());
        if (!isVoid) paint();
        return thumb;
      },
    }).catch((error: unknown) => {
      if (!isRenderCancelled(error)) console.error(`Thumbnail page ${pageNumber}:`, error);
    });
    return () => {
      isVoid = true;
    };
  }, [enabled, pageNumber, cacheKey, paint]);

  const frame = isSelected
    ? "ring-2 ring-teal-600 ring-offset-2 shadow-md"
    : isActive
      ? "ring-2 ring-blue-500 ring-offset-2 shadow-md"
      : "hover:ring-1 hover:ring-gray-300";
  const label = isSelected
    ? "bg-teal-700 text-white"
    : isActive
      ? "bg-blue-600 text-white"
      : "bg-gray-100 text-gray-500 group-hover:bg-gray-200";
  return (
    <div
      data-thumb-page={pageNumber}
      data-page-id={pageEntry?.id}
      className="mx-auto flex h-[180px] w-full max-w-[108px] flex-col items-center"
    >
      <button
        type="button"
        draggable={false}
        onClick={onClick}
        className={`group flex w-full flex-col items-center gap-1 ${organizeMode ? "cursor-pointer" : ""}`}
      >
        <span className={`block rounded p-0.5 ${frame}`}>
          <span
            ref={boxRef}
            className={`relative block overflow-hidden rounded border border-gray-200 bg-white shadow-sm ${
              painted ? "" : "bg-linear-to-b from-gray-100 to-gray-200"
            }`}
            style={{ width: pictureBoxWidth(aspect), aspectRatio: aspect }}
          >
            <canvas
              ref={canvasRef}
              className={`sm-thumb-canvas absolute inset-0 block h-full w-full ${painted ? "opacity-100" : "opacity-0"}`}
            />
          </span>
        </span>
        <span className={`rounded px-1.5 text-center text-[10px] font-semibold tabular-nums ${label}`}>
          {pageNumber}
        </span>
      </button>
    </div>
  );
}
