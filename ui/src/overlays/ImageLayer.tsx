// The placed images of one page, and placing the pending image with the
// image tool (each placement another copy of it).
import type { ImageFields } from "../edits/editModel";
import { toNormRect, type PixelRect } from "../edits/geometry";
import type { ImageEntry } from "../edits/types";
import type { ImageFileInfo } from "../model/types";
import { imageAspect, placeImage } from "./placement";
import { PlacedImage } from "./PlacedImage";
import { PlacingLayer } from "./PlacingLayer";

export interface ImageLayerProps {
  pageNumber: number;
  width: number;
  height: number;
  images: ImageEntry[];
  placeMode: boolean;
  pendingImage: ImageFileInfo | null;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
  onCreate: (fields: ImageFields) => void;
  onChange: (entry: ImageEntry) => void;
}

export function ImageLayer({
  pageNumber,
  width,
  height,
  images,
  placeMode,
  pendingImage,
  selectedId,
  onSelect,
  onDelete,
  onCreate,
  onChange,
}: ImageLayerProps) {
  const onPage = images.filter((i) => i.pageNumber === pageNumber);
  if (!placeMode && onPage.length === 0) return null;

  const commit = (drawn: PixelRect) => {
    if (!pendingImage) return;
    const rect = placeImage(drawn, width, height, imageAspect(pendingImage));
    if (!rect) return;
    onCreate({
      pageNumber,
      ...toNormRect(rect, width, height),
      mime: pendingImage.mime,
      dataBase64: pendingImage.dataBase64,
      naturalWidth: pendingImage.width,
      naturalHeight: pendingImage.height,
    });
  };

  return (
    <PlacingLayer
      className="sm-page-images"
      placeMode={placeMode}
      canPlace={pendingImage !== null}
      width={width}
      height={height}
      zIndex={4}
      itemSelector="[data-page-image]"
      draftClassName="border border-dashed border-emerald-500 bg-emerald-500/10"
      onCommit={commit}
    >
      {onPage.map((image) => (
        <PlacedImage
          key={image.id}
          image={image}
          pageWidth={width}
          pageHeight={height}
          selected={image.id === selectedId}
          onSelect={onSelect}
          onChange={onChange}
          onDelete={onDelete}
        />
      ))}
    </PlacingLayer>
  );
}
