// What the page shell may call on the viewer for the edits.
import { documentFor, getCurrentPageList } from "../model/registry";
import type { ViewerHandle } from "../viewer/viewerHandle";
import type { EditModel } from "./editModel";
import { formValuesOfSources, toPdfEdits } from "./exportEdits";

function formValues() {
  const sourceIds = getCurrentPageList().map((entry) => entry.sourceId);
  return formValuesOfSources(sourceIds, (sourceId) => documentFor(sourceId)?.annotationStorage);
}

export function editHandle(model: EditModel): ViewerHandle {
  return {
    getEdits: () => toPdfEdits(model.currentEdits(), formValues()),
    focusHighlight: model.focusHighlight,
    applyTextStyleToSelected: model.restyleSelectedTextBox,
    applyHighlightColorToSelected: model.recolorSelectedHighlight,
  };
}
