// The edit layers of one page slot: text boxes, redactions, signatures and
// placed images, each shown while its tool is active or the page has such
// entries, and placing only on the current page and its neighbours.
import type { ReactNode } from "react";
import type { EditModel, EditState } from "../edits/editModel";
import type { ImageFileInfo } from "../model/types";
import { OverlayBoundary } from "../viewer/OverlayBoundary";
import { ImageLayer } from "./ImageLayer";
import { RedactionLayer } from "./RedactionLayer";
import { SignatureLayer } from "./SignatureLayer";
import { TextBoxLayer } from "./TextBoxLayer";

export interface TextDefaults {
  textColor: string;
  textSize: string;
  textBackground: string;
}

export interface PageEditLayersProps {
  pageNumber: number;
  width: number;
  height: number;
  layoutScale: number;
  /** The current page or one next to it: the only pages that take new entries. */
  interactive: boolean;
  toolMode: string;
  pendingImage: ImageFileInfo | null;
  edits: EditState;
  model: EditModel;
  textDefaults: TextDefaults;
  /** Layers that sit between the text boxes and the other edit layers. */
  children?: ReactNode;
}

const onPage = (list: { pageNumber: number }[], pageNumber: number) => list.some((e) => e.pageNumber === pageNumber);

export function PageEditLayers({
  pageNumber,
  width,
  height,
  layoutScale,
  interactive,
  toolMode,
  pendingImage,
  edits,
  model,
  textDefaults,
  children,
}: PageEditLayersProps) {
  const active = (tool: string) => toolMode === tool;
  const slot = { pageNumber, width, height };
  return (
    <>
      {(active("textbox") || onPage(edits.textBoxes, pageNumber)) && (
        <OverlayBoundary pageNumber={pageNumber} resetKey={`tb:${pageNumber}:${layoutScale.toFixed(3)}`}>
          <TextBoxLayer
            {...slot}
            boxes={edits.textBoxes}
            placeMode={active("textbox") && interactive}
            selectedId={edits.selectedTextBoxId}
            onSelect={model.selectTextBox}
            onDeleteBox={model.deleteTextBox}
            onCreateBox={model.createTextBox}
            onChangeBox={model.changeTextBox}
            onFitBox={model.fitTextBox}
            defaultColor={textDefaults.textColor}
            defaultSize={textDefaults.textSize}
            defaultBackground={textDefaults.textBackground}
          />
        </OverlayBoundary>
      )}
      {children}
      {(active("redact") || onPage(edits.redactions, pageNumber)) && (
        <RedactionLayer
          {...slot}
          redactions={edits.redactions}
          placeMode={active("redact") && interactive}
          selectedId={edits.selectedRedactionId}
          onSelect={model.selectRedaction}
          onDelete={model.deleteRedaction}
          onCreate={model.createRedaction}
        />
      )}
      {(active("sign") || onPage(edits.signatures, pageNumber)) && (
        <SignatureLayer
          {...slot}
          signatures={edits.signatures}
          placeMode={active("sign") && interactive}
          selectedId={edits.selectedSignatureId}
          onSelect={model.selectSignature}
          onDelete={model.deleteSignature}
          onCreate={model.createSignature}
          onChange={model.changeSignature}
        />
      )}
      {(active("image") || onPage(edits.images, pageNumber)) && (
        <ImageLayer
          {...slot}
          images={edits.images}
          placeMode={active("image") && interactive}
          pendingImage={pendingImage}
          selectedId={edits.selectedImageId}
          onSelect={model.selectImage}
          onDelete={model.deleteImage}
          onCreate={model.createImage}
          onChange={model.changeImage}
        />
      )}
    </>
  );
}
