// What every edit layer does: while its tool places entries on this page it
// is a box over the whole page slot that draws the new entry's rectangle;
// otherwise it adds no box of its own and its items sit in the page box.
import type { CSSProperties, ReactNode } from "react";
import type { PixelRect } from "../edits/geometry";
import { usePlaceDraft } from "./usePlaceDraft";

export interface PlacingLayerProps {
  className: string;
  placeMode: boolean;
  /** Whether a pointer down may start a draft (the image tool needs an image). */
  canPlace?: boolean;
  width: number;
  height: number;
  zIndex: number;
  itemSelector: string;
  draftClassName: string;
  onCommit: (rect: PixelRect) => void;
  children: ReactNode;
}

export function PlacingLayer({
  className,
  placeMode,
  canPlace = true,
  width,
  height,
  zIndex,
  itemSelector,
  draftClassName,
  onCommit,
  children,
}: PlacingLayerProps) {
  const { rootRef, draftStyle, placeHandlers } = usePlaceDraft({
    enabled: placeMode && canPlace,
    width,
    height,
    onCommit,
    ignoreSelector: itemSelector,
  });

  if (!placeMode) return <div className={className} style={{ display: "contents" }}>{children}</div>;

  const style: CSSProperties = {
    zIndex,
    overflow: "visible",
    touchAction: "none",
    cursor: canPlace ? "crosshair" : "not-allowed",
  };
  return (
    <div ref={rootRef} className={`${className} absolute inset-0`} style={style} {...placeHandlers}>
      {children}
      {draftStyle && <div className={`pointer-events-none absolute ${draftClassName}`} style={draftStyle} />}
    </div>
  );
}
