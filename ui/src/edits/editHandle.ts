// What the page shell may call on the viewer for the edits.
import { primaryDocument } from "../model/registry";
import type { ViewerHandle } from "../viewer/viewerHandle";
import type { EditModel } from "./editModel";
import { collectFormValues, toPdfEdits } from "./exportEdits";

export function editHandle(model: EditModel): ViewerHandle {
  return {
    getEdits: () => toPdfEdits(model.currentEdits(), collectFormValues(primaryDocument()?.annotationStorage)),
    focusHighlight: model.focusHighlight,
    applyTextStyleToSelected: model.restyleSelectedTextBox,
    applyHighlightColorToSelected: model.recolorSelectedHighlight,
  };
}
