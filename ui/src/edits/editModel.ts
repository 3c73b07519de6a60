// The page's edits: the five lists, one selection per kind, the id counters
// and the undo history, with every operation that changes them. The lists
// and selections are the rendered state (listeners hear of every change);
// the history lives beside them and recording it notifies nobody.
import type { PageEntry } from "../model/types";
import { makeHighlight, replaceOverlappingHighlights } from "./highlightEntries";
import { cloneEdits, pushHistory, redoHistory, undoHistory } from "./history";
import { markOf, pageListChange, turnEdits, type PageListMark } from "./pageListChange";
import type {
  EditSnapshot,
  HighlightEntry,
  ImageEntry,
  InkPoint,
  NormRect,
  RedactionEntry,
  SignatureEntry,
  TextBoxEntry,
  TextStyle,
} from "./types";
import { emptySnapshot } from "./types";
import {
  coerceBackground,
  coercePaletteId,
  coerceTextSize,
  defaultHighlightColor,
  defaultTextColor,
  fontPxOf,
  normalizeHexColor,
} from "./values";

export interface EditSelections {
  selectedTextBoxId: string | null;
  selectedHighlightId: string | null;
  selectedRedactionId: string | null;
  selectedSignatureId: string | null;
  selectedImageId: string | null;
}

export interface EditState extends EditSnapshot, EditSelections {}

/** The viewer's current choices for new text boxes and highlights. */
export interface EditDefaults {
  textSize: string;
  textColor: string;
  textBackground: string;
  highlightColor: string;
}

interface PlacedFields extends NormRect {
  pageNumber: number;
}

export interface TextBoxFields extends PlacedFields {
  text?: string;
  size?: string;
  color?: string;
  background?: string;
  fontSize?: number;
}

export type RedactionFields = PlacedFields;

export interface SignatureFields extends PlacedFields {
  strokes?: InkPoint[][];
  strokeWidth: number;
}

export interface ImageFields extends PlacedFields {
  mime: string;
  dataBase64: string;
  naturalWidth: number;
  naturalHeight: number;
}

type ListKey = keyof EditSnapshot;
type SelectionKey = keyof EditSelections;

const noSelection: EditSelections = {
  selectedTextBoxId: null,
  selectedHighlightId: null,
  selectedRedactionId: null,
  selectedSignatureId: null,
  selectedImageId: null,
};

const selectionOf: Record<ListKey, SelectionKey> = {
  textBoxes: "selectedTextBoxId",
  highlights: "selectedHighlightId",
  redactions: "selectedRedactionId",
  signatures: "selectedSignatureId",
  images: "selectedImageId",
};

/** The order in which the Delete key looks for a selected entry. */
const deleteOrder: ListKey[] = ["images", "signatures", "redactions", "highlights", "textBoxes"];

export type EditModel = ReturnType<typeof createEditModel>;

export function createEditModel() {
  let state: EditState = { ...emptySnapshot(), ...noSelection };
  const listeners = new Set<() => void>();
  const counters = { tb: 0, hl: 0, rd: 0, sg: 0, im: 0 };
  let past: EditSnapshot[] = [];
  let future: EditSnapshot[] = [];
  let inGesture = false;
  let defaults: EditDefaults = {
    textSize: "m",
    textColor: defaultTextColor,
    textBackground: "white",
    highlightColor: defaultHighlightColor,
  };
  let lastPageList: PageListMark | null = null;

  const setState = (change: Partial<EditState>) => {
    state = { ...state, ...change };
    for (const listener of listeners) listener();
  };

  const nextId = (counter: keyof typeof counters) => {
    counters[counter] += 1;
    return `${counter}-${counters[counter]}`;
  };

  const currentEdits = (): EditSnapshot => ({
    textBoxes: state.textBoxes,
    highlights: state.highlights,
    redactions: state.redactions,
    signatures: state.signatures,
    images: state.images,
  });

  const recordUndo = () => {
    ({ past, future } = pushHistory(past, future, currentEdits()));
  };

  const recordUndoOnce = () => {
    if (inGesture) return;
    inGesture = true;
    recordUndo();
  };

  const resetHistory = () => {
    past = [];
    future = [];
    inGesture = false;
  };

  const restoreEdits = (snapshot: Partial<EditSnapshot> | null | undefined) => {
    const lists = cloneEdits(snapshot);
    const selections = { ...noSelection };
    for (const key of Object.keys(selectionOf) as ListKey[]) {
      const selected = state[selectionOf[key]];
      const list: { id: string }[] = lists[key];
      selections[selectionOf[key]] = selected !== null && list.some((e) => e.id === selected) ? selected : null;
    }
    setState({ ...lists, ...selections });
  };

  const clearEdits = () => {
    setState({ ...emptySnapshot(), ...noSelection });
    resetHistory();
  };

  function append<K extends ListKey>(key: K, entry: EditSnapshot[K][number]) {
    setState({ [key]: [...state[key], entry], [selectionOf[key]]: entry.id } as Partial<EditState>);
  }

  function replace<K extends ListKey>(key: K, entry: EditSnapshot[K][number]) {
    const list = state[key] as { id: string }[];
    setState({ [key]: list.map((e) => (e.id === entry.id ? entry : e)) } as Partial<EditState>);
  }

  function remove(key: ListKey, id: string) {
    recordUndo();
    const list = state[key] as { id: string }[];
    const selection = selectionOf[key];
    setState({
      [key]: list.filter((e) => e.id !== id),
      ...(state[selection] === id ? { [selection]: null } : {}),
    } as Partial<EditState>);
  }

  const select = (key: ListKey) => (id: string | null) => {
    setState({ [selectionOf[key]]: id } as Partial<EditState>);
  };

  const placed = (fields: PlacedFields) => ({
    pageNumber: fields.pageNumber,
    x: fields.x,
    y: fields.y,
    w: fields.w,
    h: fields.h,
  });

  const createTextBox = (fields: TextBoxFields): string => {
    recordUndo();
    const id = nextId("tb");
    const size = coerceTextSize(fields.size ?? defaults.textSize);
    const entry: TextBoxEntry = {
      id,
      text: fields.text ?? "",
      ...placed(fields),
      fontSize: typeof fields.fontSize === "number" && fields.fontSize > 0 ? fields.fontSize : fontPxOf(size),
      size,
      color: normalizeHexColor(fields.color ?? defaults.textColor),
      background: coerceBackground(fields.background ?? defaults.textBackground),
    };
    append("textBoxes", entry);
    return id;
  };

  const createRedaction = (fields: RedactionFields): string => {
    recordUndo();
    const id = nextId("rd");
    const entry: RedactionEntry = { id, ...placed(fields) };
    append("redactions", entry);
    return id;
  };

  const createSignature = (fields: SignatureFields): string => {
    recordUndo();
    const id = nextId("sg");
    const entry: SignatureEntry = {
      id,
      strokes: fields.strokes ?? [],
      ...placed(fields),
      strokeWidth: fields.strokeWidth,
    };
    append("signatures", entry);
    return id;
  };

  const createImage = (fields: ImageFields): string => {
    recordUndo();
    const id = nextId("im");
    const entry: ImageEntry = {
      id,
      ...placed(fields),
      mime: fields.mime,
      dataBase64: fields.dataBase64,
      naturalWidth: fields.naturalWidth,
      naturalHeight: fields.naturalHeight,
    };
    append("images", entry);
    return id;
  };

  /** Adds a highlight in the current colour; highlights on the page that
   * the rectangles cover are replaced by it. */
  const addHighlight = (pageNumber: number, rects: NormRect[] | null | undefined): string | null => {
    if (!Array.isArray(rects) || rects.length === 0) return null;
    recordUndo();
    const entry = makeHighlight(nextId("hl"), pageNumber, coercePaletteId(defaults.highlightColor), rects);
    if (!entry) return null;
    setState({
      highlights: replaceOverlappingHighlights(state.highlights, pageNumber, rects, [entry]),
      selectedHighlightId: entry.id,
    });
    return entry.id;
  };

  /** Replaces an entry as one step of the running gesture. */
  const changeInGesture =
    <K extends "textBoxes" | "signatures" | "images">(key: K) =>
    (entry: EditSnapshot[K][number]) => {
      recordUndoOnce();
      replace(key, entry);
    };

  /** The automatic size fit of a text box: part of the change that made it
   * necessary, so it records no undo step of its own. */
  const fitTextBox = (entry: TextBoxEntry) => replace("textBoxes", entry);

  const restyleSelectedTextBox = (style: TextStyle) => {
    const box = state.textBoxes.find((b) => b.id === state.selectedTextBoxId);
    if (!box) return;
    recordUndo();
    const size = coerceTextSize(style.size ?? box.size);
    replace("textBoxes", {
      ...box,
      size,
      color: normalizeHexColor(style.color ?? box.color),
      background: coerceBackground(style.background ?? box.background),
      fontSize: fontPxOf(size),
    });
  };

  const recolorSelectedHighlight = (colorId: string) => {
    const highlight = state.highlights.find((h) => h.id === state.selectedHighlightId);
    if (!highlight) return;
    recordUndo();
    replace("highlights", { ...highlight, color: coercePaletteId(colorId) });
  };

  const focusHighlight = (id: string): number | null => {
    const highlight = state.highlights.find((h) => h.id === id);
    if (!highlight) return null;
    setState({ selectedHighlightId: id });
    return highlight.pageNumber;
  };

  const step = (move: typeof undoHistory): boolean => {
    const result = move(past, future, currentEdits());
    if (result.past === past && result.future === future) return false;
    ({ past, future } = result);
    inGesture = false;
    restoreEdits(result.current);
    return true;
  };

  /** Deletes the selected entry of the first kind that has one. */
  const deleteSelected = (): boolean => {
    for (const key of deleteOrder) {
      const id = state[selectionOf[key]];
      if (id === null) continue;
      remove(key, id);
      return true;
    }
    return false;
  };

  /** After a document load: the highlights found in the documents become the
   * starting point that undo cannot go behind. */
  const applyLoadedHighlights = (entries: HighlightEntry[]) => {
    if (entries.length > 0) {
      setState({ highlights: [...entries], selectedHighlightId: null });
      counters.hl = entries.length;
    }
    resetHistory();
  };

  /** Follows a new page list (or a new readiness of the viewer): a new page
   * sequence clears the edits, a rotation turns those of the rotated pages;
   * either empties the history. */
  const followPageList = (list: readonly PageEntry[], ready: boolean) => {
    const change = pageListChange(lastPageList, list);
    lastPageList = markOf(list);
    if (!ready || change.kind === "none") return;
    if (change.kind === "clear") {
      clearEdits();
      return;
    }
    restoreEdits(turnEdits(currentEdits(), change.turns));
    resetHistory();
  };

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setDefaults(next: EditDefaults) {
      defaults = next;
    },
    currentEdits,
    createTextBox,
    changeTextBox: changeInGesture("textBoxes"),
    fitTextBox,
    deleteTextBox: (id: string) => remove("textBoxes", id),
    selectTextBox: select("textBoxes"),
    restyleSelectedTextBox,
    addHighlight,
    deleteHighlight: (id: string) => remove("highlights", id),
    selectHighlight: select("highlights"),
    recolorSelectedHighlight,
    focusHighlight,
    createRedaction,
    deleteRedaction: (id: string) => remove("redactions", id),
    selectRedaction: select("redactions"),
    createSignature,
    changeSignature: changeInGesture("signatures"),
    deleteSignature: (id: string) => remove("signatures", id),
    selectSignature: select("signatures"),
    createImage,
    changeImage: changeInGesture("images"),
    deleteImage: (id: string) => remove("images", id),
    selectImage: select("images"),
    deleteSelected,
    recordUndo,
    recordUndoOnce,
    /** Ends the running gesture: the next change is a new undo step. */
    endGesture() {
      inGesture = false;
    },
    resetHistory,
    restoreEdits,
    undoEdits: () => step(undoHistory),
    redoEdits: () => step(redoHistory),
    clearEdits,
    applyLoadedHighlights,
    followPageList,
  };
}
