// Draw-to-place: a rectangle drawn with the pointer on a placing layer,
// handed over when the pointer is released (or cancelled).
import { useRef, useState, type PointerEvent, type RefObject } from "react";
import { pointerToLocal, rectFromPoints, type PixelRect } from "../edits/geometry";

export interface PlaceDraft {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface PlaceDraftOptions {
  enabled: boolean;
  width: number;
  height: number;
  onCommit: (rect: PixelRect) => void;
  /** Pointer downs inside an element matching this start no draft. */
  ignoreSelector?: string;
}

export interface PlaceHandlers {
  onPointerDown: (event: PointerEvent<HTMLElement>) => void;
  onPointerMove: (event: PointerEvent<HTMLElement>) => void;
  onPointerUp: (event: PointerEvent<HTMLElement>) => void;
  onPointerCancel: (event: PointerEvent<HTMLElement>) => void;
}

export interface PlaceDraftResult {
  rootRef: RefObject<HTMLDivElement | null>;
  draftStyle: PixelRect | null;
  placeHandlers: PlaceHandlers;
}

export function releaseQuietly(element: Element | null, pointerId: number): void {
  try {
    element?.releasePointerCapture(pointerId);
  } catch {
    // The capture is already gone.
  }
}

export function usePlaceDraft({ enabled, width, height, onCommit, ignoreSelector }: PlaceDraftOptions): PlaceDraftResult {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const draftRef = useRef<PlaceDraft | null>(null);
  const [draft, setDraft] = useState<PlaceDraft | null>(null);

  const localOf = (event: PointerEvent<HTMLElement>) =>
    rootRef.current ? pointerToLocal(rootRef.current, event.clientX, event.clientY, width, height) : { x: 0, y: 0 };

  const update = (next: PlaceDraft | null) => {
    draftRef.current = next;
    setDraft(next);
  };

  const finish = (event: PointerEvent<HTMLElement>) => {
    const current = draftRef.current;
    if (!current) return;
    releaseQuietly(rootRef.current, event.pointerId);
    update(null);
    onCommit(rectFromPoints(current.x0, current.y0, current.x1, current.y1));
  };

  const placeHandlers: PlaceHandlers = {
    onPointerDown(event) {
      if (!enabled || event.button !== 0) return;
      const target = event.target as Element | null;
      if (ignoreSelector && target?.closest?.(ignoreSelector)) return;
      event.preventDefault();
      event.stopPropagation();
      const { x, y } = localOf(event);
      update({ x0: x, y0: y, x1: x, y1: y });
      try {
        rootRef.current?.setPointerCapture(event.pointerId);
      } catch {
        // Without a capture the draft still follows moves over the layer.
      }
    },
    onPointerMove(event) {
      const current = draftRef.current;
      if (!current) return;
      const { x, y } = localOf(event);
      update({ ...current, x1: x, y1: y });
    },
    onPointerUp: finish,
    onPointerCancel: finish,
  };

  const draftStyle = draft ? rectFromPoints(draft.x0, draft.y0, draft.x1, draft.y1) : null;
  return { rootRef, draftStyle, placeHandlers };
}
