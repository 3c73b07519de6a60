// Moving and resizing a selected item with the pointer. Every step starts
// again from the box as it was when the gesture began, so rounding never
// accumulates.
import { useRef, type PointerEvent, type RefObject } from "react";
import {
  defaultMinFraction,
  moveRect,
  pointerToLocal,
  resizeRect,
  type ResizeHandle,
} from "../edits/geometry";
import type { NormRect } from "../edits/types";
import { releaseQuietly } from "./usePlaceDraft";

export type TransformMode = "move" | "resize";

export interface TransformGesture<T> {
  mode: TransformMode;
  handle: ResizeHandle | null;
  startX: number;
  startY: number;
  orig: T;
}

export interface BoxTransformOptions<T extends NormRect> {
  rootRef: RefObject<HTMLElement | null>;
  pageWidth: number;
  pageHeight: number;
  getBox: () => T;
  onTransform: (box: T, orig: T, mode: TransformMode) => void;
  minW?: number;
  minH?: number;
  aspect?: number | null;
}

export function useBoxTransform<T extends NormRect>(options: BoxTransformOptions<T>) {
  const gestureRef = useRef<TransformGesture<T> | null>(null);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  /** The pointer on the page box (else the item), in slot pixels. */
  const pointerOnPage = (event: PointerEvent) => {
    const { rootRef, pageWidth, pageHeight } = optionsRef.current;
    const item = rootRef.current;
    const page = item?.closest(".sm-page-stack") ?? item;
    return page ? pointerToLocal(page, event.clientX, event.clientY, pageWidth, pageHeight) : { x: 0, y: 0 };
  };

  const start = (event: PointerEvent, mode: TransformMode, handle: ResizeHandle | null) => {
    const { x, y } = pointerOnPage(event);
    gestureRef.current = { mode, handle, startX: x, startY: y, orig: { ...optionsRef.current.getBox() } };
    event.preventDefault();
    event.stopPropagation();
    try {
      optionsRef.current.rootRef.current?.setPointerCapture(event.pointerId);
    } catch {
      // Without a capture the gesture follows moves over the item only.
    }
  };

  return {
    startMove: (event: PointerEvent) => start(event, "move", null),
    startResize: (event: PointerEvent, handle: ResizeHandle) => start(event, "resize", handle),
    onPointerMove(event: PointerEvent) {
      const gesture = gestureRef.current;
      if (!gesture) return;
      event.preventDefault();
      const { pageWidth, pageHeight, onTransform, minW, minH, aspect } = optionsRef.current;
      const { x, y } = pointerOnPage(event);
      const dx = (x - gesture.startX) / Math.max(1, pageWidth);
      const dy = (y - gesture.startY) / Math.max(1, pageHeight);
      const { orig } = gesture;
      if (gesture.mode === "move") onTransform(moveRect(orig, dx, dy), orig, "move");
      else
        onTransform(
          resizeRect(orig, gesture.handle!, dx, dy, minW ?? defaultMinFraction, minH ?? defaultMinFraction, aspect),
          orig,
          "resize",
        );
    },
    onPointerUp(event: PointerEvent) {
      if (!gestureRef.current) return;
      gestureRef.current = null;
      releaseQuietly(optionsRef.current.rootRef.current, event.pointerId);
    },
    isTransforming: () => gestureRef.current !== null,
  };
}
