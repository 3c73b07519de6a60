import { describe, expect, it, vi } from "vitest";
import { makePageEntries } from "../model/pageList";
import type { PageEntry } from "../model/types";
import { createEditModel } from "./editModel";

const at = { pageNumber: 1, x: 0.1, y: 0.1, w: 0.2, h: 0.05 };
const ids = (list: { id: string }[]) => list.map((e) => e.id);

describe("creating entries", () => {
  it("numbers each kind on its own and never reuses a number", () => {
    const model = createEditModel();
    expect(model.createTextBox(at)).toBe("tb-1");
    expect(model.createTextBox(at)).toBe("tb-2");
    model.deleteTextBox("tb-2");
    expect(model.createTextBox(at)).toBe("tb-3");
    expect(model.createRedaction(at)).toBe("rd-1");
    expect(model.createSignature({ ...at, strokeWidth: 0.002 })).toBe("sg-1");
    expect(model.createImage({ ...at, mime: "image/png", dataBase64: "", naturalWidth: 1, naturalHeight: 1 })).toBe("im-1");
    expect(model.addHighlight(1, [at])).toBe("hl-1");
    expect(ids(model.getState().textBoxes)).toEqual(["tb-1", "tb-3"]);
  });

  it("makes a text box from the current defaults, coerced, and selects it", () => {
    const model = createEditModel();
    model.setDefaults({ textSize: "huge", textColor: "ABC", textBackground: "none", highlightColor: "yellow" });
    model.createTextBox(at);
    model.setDefaults({ textSize: "xl", textColor: "#1D4ED8", textBackground: "transparent", highlightColor: "yellow" });
    model.createTextBox({ ...at, text: "given", size: "s", fontSize: 0 });
    const [first, second] = model.getState().textBoxes;
    expect(first).toEqual({ id: "tb-1", text: "", ...at, fontSize: 16, size: "m", color: "#aabbcc", background: "white" });
    expect(second).toMatchObject({ text: "given", size: "s", fontSize: 13, color: "#1d4ed8", background: "transparent" });
    expect(model.getState().selectedTextBoxId).toBe("tb-2");
  });

  it("adds a highlight in the current colour that replaces the one it covers, whatever its colour", () => {
    const model = createEditModel();
    model.addHighlight(1, [{ x: 0.1, y: 0.1, w: 0.3, h: 0.02 }]);
    model.addHighlight(2, [{ x: 0.1, y: 0.1, w: 0.3, h: 0.02 }]);
    model.setDefaults({ textSize: "m", textColor: "#111827", textBackground: "white", highlightColor: "pink" });
    model.addHighlight(1, [{ x: 0.12, y: 0.1, w: 0.25, h: 0.02 }]);
    const { highlights, selectedHighlightId } = model.getState();
    expect(highlights.map((h) => [h.id, h.pageNumber, h.color])).toEqual([
      ["hl-2", 2, "yellow"],
      ["hl-3", 1, "pink"],
    ]);
    expect(selectedHighlightId).toBe("hl-3");
  });

  it("spends the number but changes nothing for a highlight without size", () => {
    const model = createEditModel();
    expect(model.addHighlight(1, [])).toBeNull();
    expect(model.addHighlight(1, [{ x: 0.1, y: 0.1, w: 0, h: 0.02 }])).toBeNull();
    expect(model.getState().highlights).toEqual([]);
    expect(model.addHighlight(1, [at])).toBe("hl-2");
  });
});

describe("undo and redo", () => {
  it("undoes the last 50 of 51 changes, then answers false", () => {
    const model = createEditModel();
    for (let i = 0; i < 51; i += 1) model.createRedaction(at);
    const undone = Array.from({ length: 51 }, () => model.undoEdits());
    expect(undone.slice(0, 50).every(Boolean)).toBe(true);
    expect(undone[50]).toBe(false);
    expect(ids(model.getState().redactions)).toEqual(["rd-1"]);
    for (let i = 0; i < 50; i += 1) expect(model.redoEdits()).toBe(true);
    expect(model.redoEdits()).toBe(false);
    expect(model.getState().redactions).toHaveLength(51);
  });

  it("forgets what was undone when a new change follows", () => {
    const model = createEditModel();
    model.createRedaction(at);
    model.createRedaction(at);
    model.undoEdits();
    model.createSignature({ ...at, strokeWidth: 0.002 });
    expect(model.redoEdits()).toBe(false);
    expect(ids(model.getState().redactions)).toEqual(["rd-1"]);
  });

  it("folds the changes of one gesture into one step", () => {
    const model = createEditModel();
    const id = model.createTextBox(at);
    const box = () => model.getState().textBoxes[0];
    for (const text of ["w", "wo", "wor", "word"]) model.changeTextBox({ ...box(), text });
    model.endGesture();
    model.changeTextBox({ ...box(), x: 0.5 });
    model.changeTextBox({ ...box(), x: 0.6 });
    model.endGesture();
    expect(box()).toMatchObject({ text: "word", x: 0.6 });
    model.undoEdits();
    expect(box()).toMatchObject({ text: "word", x: 0.1 });
    model.undoEdits();
    expect(box()).toMatchObject({ id, text: "" });
  });

  it("records no step for the automatic fit of a text box", () => {
    const model = createEditModel();
    model.createTextBox(at);
    model.endGesture();
    model.fitTextBox({ ...model.getState().textBoxes[0], h: 0.2 });
    expect(model.getState().textBoxes[0].h).toBe(0.2);
    model.undoEdits();
    expect(model.getState().textBoxes).toEqual([]);
    model.redoEdits();
    expect(model.getState().textBoxes[0].h).toBe(0.2);
  });

  it("keeps a selection only while its entry is in the restored lists", () => {
    const model = createEditModel();
    model.createRedaction(at);
    model.createTextBox(at);
    model.selectRedaction("rd-1");
    model.undoEdits();
    expect(model.getState()).toMatchObject({ selectedTextBoxId: null, selectedRedactionId: "rd-1" });
  });

  it("does not re-render for recording history", () => {
    const model = createEditModel();
    const listener = vi.fn();
    model.subscribe(listener);
    model.recordUndo();
    model.recordUndoOnce();
    model.resetHistory();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("restyling and recolouring the selection", () => {
  it("restyles the selected text box as one step, its font size following its size", () => {
    const model = createEditModel();
    model.createTextBox({ ...at, fontSize: 40 });
    model.restyleSelectedTextBox({ color: "F00" });
    expect(model.getState().textBoxes[0]).toMatchObject({ size: "m", fontSize: 16, color: "#ff0000" });
    model.restyleSelectedTextBox({ size: "xl", background: "transparent" });
    expect(model.getState().textBoxes[0]).toMatchObject({ size: "xl", fontSize: 32, color: "#ff0000", background: "transparent" });
    model.undoEdits();
    expect(model.getState().textBoxes[0]).toMatchObject({ size: "m", background: "white" });
  });

  it("does nothing without a selection", () => {
    const model = createEditModel();
    model.createTextBox(at);
    model.addHighlight(1, [at]);
    model.deleteTextBox("tb-1");
    model.deleteHighlight("hl-1");
    model.restyleSelectedTextBox({ size: "xl" });
    model.recolorSelectedHighlight("blue");
    expect(model.undoEdits()).toBe(true);
    expect(model.getState().highlights[0].color).toBe("yellow");
  });

  it("recolours the selected highlight with a palette id", () => {
    const model = createEditModel();
    model.addHighlight(1, [at]);
    model.recolorSelectedHighlight("Blue");
    expect(model.getState().highlights[0].color).toBe("yellow");
    model.recolorSelectedHighlight("green");
    expect(model.getState().highlights[0].color).toBe("green");
  });

  it("focuses a highlight by id and answers its page", () => {
    const model = createEditModel();
    model.addHighlight(3, [at]);
    model.selectHighlight(null);
    expect(model.focusHighlight("hl-9")).toBeNull();
    expect(model.getState().selectedHighlightId).toBeNull();
    expect(model.focusHighlight("hl-1")).toBe(3);
    expect(model.getState().selectedHighlightId).toBe("hl-1");
  });
});

describe("deleting the selection", () => {
  it("deletes the image first, then the text box, then nothing", () => {
    const model = createEditModel();
    model.createTextBox(at);
    model.createImage({ ...at, mime: "image/png", dataBase64: "", naturalWidth: 1, naturalHeight: 1 });
    expect(model.deleteSelected()).toBe(true);
    expect(model.getState()).toMatchObject({ images: [], selectedImageId: null, selectedTextBoxId: "tb-1" });
    expect(model.deleteSelected()).toBe(true);
    expect(model.getState().textBoxes).toEqual([]);
    expect(model.deleteSelected()).toBe(false);
  });
});

describe("highlights found in the documents", () => {
  const loaded = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ id: `hl-loaded-${i + 1}`, color: "yellow", rects: [at], ...at }));

  it("continues the numbers after them, and an undo cannot go behind them", () => {
    const model = createEditModel();
    model.createRedaction(at);
    model.clearEdits();
    model.applyLoadedHighlights(loaded(3));
    expect(model.undoEdits()).toBe(false);
    expect(model.addHighlight(2, [at])).toBe("hl-4");
    model.clearEdits();
    model.applyLoadedHighlights([]);
    expect(model.addHighlight(2, [at])).toBe("hl-5");
  });
});

describe("following the page list", () => {
  const list = makePageEntries("src-1", 3);
  const rotated = (entries: PageEntry[], position: number, rotate: number) =>
    entries.map((e, i) => (i === position - 1 ? { ...e, rotate } : e));

  function modelWithEdits() {
    const model = createEditModel();
    model.followPageList(list, true);
    model.createTextBox({ pageNumber: 2, x: 0.1, y: 0.2, w: 0.3, h: 0.05 });
    model.createSignature({ pageNumber: 2, x: 0.1, y: 0.2, w: 0.3, h: 0.05, strokeWidth: 0.002, strokes: [[{ x: 0.1, y: 0.2 }]] });
    model.createRedaction({ ...at, pageNumber: 3 });
    return model;
  }

  it("clears every edit and the history when the sequence changes", () => {
    const model = modelWithEdits();
    model.followPageList([list[0], list[2], list[1]], true);
    const state = model.getState();
    expect([state.textBoxes, state.signatures, state.redactions]).toEqual([[], [], []]);
    expect(state.selectedTextBoxId).toBeNull();
    expect(model.undoEdits()).toBe(false);
  });

  it("turns the edits of a rotated page and empties the history", () => {
    const model = modelWithEdits();
    model.followPageList(rotated(list, 2, 90), true);
    const { textBoxes, signatures, redactions } = model.getState();
    expect(textBoxes[0].x).toBeCloseTo(0.75, 9);
    expect(textBoxes[0].y).toBeCloseTo(0.1, 9);
    expect(textBoxes[0].w).toBeCloseTo(0.05, 9);
    expect(textBoxes[0].h).toBeCloseTo(0.3, 9);
    expect(signatures[0].strokes[0][0].x).toBeCloseTo(0.8, 9);
    expect(signatures[0].strokes[0][0].y).toBeCloseTo(0.1, 9);
    expect(redactions[0]).toMatchObject({ ...at, pageNumber: 3 });
    expect(model.undoEdits()).toBe(false);
  });

  it("measures rotations in quarter turns modulo 360", () => {
    const model = createEditModel();
    model.followPageList(rotated(list, 1, 270), true);
    model.createRedaction({ ...at, pageNumber: 1 });
    model.followPageList(list, true);
    expect(model.getState().redactions[0].x).toBeCloseTo(1 - 0.1 - 0.05, 9);
  });

  it("absorbs changes while the viewer is not ready", () => {
    const model = modelWithEdits();
    model.followPageList([list[1], list[0]], false);
    model.followPageList([list[1], list[0]], true);
    expect(model.getState().textBoxes).toHaveLength(1);
  });
});
