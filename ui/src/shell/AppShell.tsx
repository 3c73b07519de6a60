// The page's top-level component: the application state, the screen layout
// and the flows that reach the native side (open and add, image pick,
// export).
import { useCallback, useEffect, useRef, useState } from "react";
import { openDialog, saveDialog, invokeCommand } from "../bridge";
import { emptyEdits, type HighlightEntry, type TextStyle } from "../edits/types";
import { normalizeHexColor } from "../edits/values";
import { HighlightsPanel } from "../highlights/HighlightsPanel";
import { SelectionDiagnostics } from "../layers/SelectionDiagnostics";
import { destroyAllDocuments, syncDocuments } from "../model/registry";
import type { ImageFileInfo, ScrollRequest, SearchHit } from "../model/types";
import { ThumbnailRail } from "../rail/ThumbnailRail";
import { useSearchIndexUpkeep } from "../search/indexUpkeep";
import { SearchPanel } from "../search/SearchPanel";
import { DocumentViewer } from "../viewer/DocumentViewer";
import type { ViewerHandle } from "../viewer/viewerHandle";
import { exportErrorText, messageOf } from "./errorText";
import { exportArguments, exportDialogOptions } from "./exportFlow";
import { Header } from "./Header";
import { pickImage } from "./imagePick";
import { LeftRail } from "./LeftRail";
import { documentSetName, entriesOfSources, pathsOf, pdfDialogOptions, readSources } from "./openFlow";
import { OrganiseButtons } from "./OrganiseButtons";
import { LoadingPages, SkeletonCards } from "./RailPlaceholders";
import { ToolOptions } from "./ToolOptions";
import type { ToolEntry, ToolMode } from "./toolTable";
import { useDocumentSet } from "./useDocumentSet";
import { useOrganiseKeys } from "./useOrganiseKeys";

type OpenMode = "replace" | "append";

export function AppShell() {
  const [statusMessage, setStatusMessage] = useState("");
  const [documentName, setDocumentName] = useState("");
  const [opening, setOpening] = useState(false);
  const [saving, setSaving] = useState(false);
  const [activePage, setActivePage] = useState(1);
  const [scrollRequest, setScrollRequest] = useState<ScrollRequest>({ page: 1, nonce: 0 });
  const [thumbsEnabled, setThumbsEnabled] = useState(false);
  const [errorText, setErrorText] = useState("");
  const [toolMode, setToolMode] = useState<ToolMode>("select");
  const [pendingImage, setPendingImage] = useState<ImageFileInfo | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchHit, setSearchHit] = useState<SearchHit | null>(null);
  const [highlightsOpen, setHighlightsOpen] = useState(false);
  const [highlightList, setHighlightList] = useState<HighlightEntry[]>([]);
  const [panelHighlightId, setPanelHighlightId] = useState<string | null>(null);
  const [highlightColor, setHighlightColor] = useState("yellow");
  const [textColor, setTextColor] = useState("#111827");
  const [textSize, setTextSize] = useState("m");
  const [textBackground, setTextBackground] = useState("white");

  const viewerRef = useRef<ViewerHandle | null>(null);
  const railScrollRef = useRef<HTMLDivElement | null>(null);

  const navigateTo = useCallback((page: number) => {
    setScrollRequest((previous) => ({ page, nonce: previous.nonce + 1 }));
    setActivePage(page);
  }, []);

  const docs = useDocumentSet(navigateTo);
  const { sources, pageList, pageCount, clipboard, selectedPageIds } = docs;
  const hasDocument = sources.length > 0 && (pageList.length > 0 || clipboard.length > 0);
  const organizeActive = toolMode === "organize";

  const toolModeRef = useRef(toolMode);
  const documentNameRef = useRef(documentName);
  const hasDocumentRef = useRef(hasDocument);
  toolModeRef.current = toolMode;
  documentNameRef.current = documentName;
  hasDocumentRef.current = hasDocument;

  useEffect(
    () => () => {
      void destroyAllDocuments();
    },
    [],
  );

  const handleDocumentLoad = useCallback(
    ({ numPages }: { numPages: number }) => {
      docs.setPageCount(numPages);
      setActivePage(1);
      setThumbsEnabled(true);
    },
    [docs.setPageCount],
  );

  const clearSearchHit = useCallback(() => setSearchHit(null), []);

  const onHighlightsChange = useCallback((list: HighlightEntry[]) => {
    setHighlightList(list);
    setPanelHighlightId((id) => (id !== null && list.some((h) => h.id === id) ? id : null));
  }, []);

  const changeToolMode = useCallback(
    (mode: ToolMode) => {
      const previous = toolModeRef.current;
      if (mode === previous) return;
      toolModeRef.current = mode;
      setToolMode(mode);
      queueMicrotask(() => {
        if (previous === "organize" && mode !== "organize") docs.discardClipboard();
        if (mode !== "image") setPendingImage(null);
      });
    },
    [docs.discardClipboard],
  );

  const openPdfs = useCallback(
    async (mode: OpenMode) => {
      setOpening(true);
      setErrorText("");
      try {
        const paths = pathsOf(await openDialog(pdfDialogOptions));
        if (paths.length === 0) return;
        const added = await readSources(paths);
        if (added.length === 0) return;
        if (mode === "replace") {
          await syncDocuments(added);
          docs.replaceDocuments(added, entriesOfSources(added));
          setThumbsEnabled(false);
          navigateTo(1);
          setDocumentName(added.length === 1 ? added[0].name : documentSetName(added.length));
          toolModeRef.current = added.length > 1 ? "organize" : "select";
          setToolMode(toolModeRef.current);
        } else {
          await syncDocuments([...docs.sourcesRef.current, ...added]);
          const all = [...docs.sourcesRef.current, ...added];
          docs.extendDocuments(all, [...docs.pageListRef.current, ...entriesOfSources(added)]);
          toolModeRef.current = "organize";
          setToolMode("organize");
          setDocumentName(documentSetName(all.length));
        }
      } catch (error) {
        console.error(mode === "replace" ? "Failed to open PDF:" : "Failed to add PDF:", error);
        setErrorText(messageOf(error));
      } finally {
        setOpening(false);
      }
    },
    [docs.replaceDocuments, docs.extendDocuments, docs.sourcesRef, docs.pageListRef, navigateTo],
  );

  const runExport = useCallback(async () => {
    if (docs.pageListRef.current.length === 0) return;
    setSaving(true);
    setErrorText("");
    try {
      const edits = viewerRef.current?.getEdits?.() ?? emptyEdits();
      const outputPath = await saveDialog(exportDialogOptions(documentNameRef.current));
      if (outputPath === null || outputPath === undefined) return;
      const args = exportArguments(docs.sourcesRef.current, docs.pageListRef.current, edits, outputPath);
      const saved = await invokeCommand<string>("export_document", args);
      setStatusMessage(`Saved: ${saved}`);
    } catch (error) {
      console.error("Export failed:", error);
      setErrorText(exportErrorText(error));
    } finally {
      setSaving(false);
    }
  }, [docs.pageListRef, docs.sourcesRef]);

  const toggleImageTool = useCallback(async () => {
    if (toolModeRef.current === "image") {
      changeToolMode("select");
      return;
    }
    try {
      const image = await pickImage();
      if (image === null) return;
      setPendingImage(image);
      changeToolMode("image");
    } catch (error) {
      console.error("Image pick failed:", error);
      setErrorText(messageOf(error));
    }
  }, [changeToolMode]);

  const chooseImage = useCallback(async () => {
    try {
      const image = await pickImage();
      if (image !== null) setPendingImage(image);
    } catch (error) {
      setErrorText(messageOf(error));
    }
  }, []);

  const onToolButton = (tool: ToolEntry) => {
    if (tool.id === "image") void toggleImageTool();
    else changeToolMode(toolMode === tool.id ? "select" : tool.id);
  };

  const applyTextStyle = (style: TextStyle) => {
    viewerRef.current?.applyTextStyleToSelected?.(style);
  };

  useOrganiseKeys(organizeActive, docs);
  useSearchIndexUpkeep(sources, pageList, clearSearchHit);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "f") return;
      if (!hasDocumentRef.current) return;
      event.preventDefault();
      setSearchOpen(true);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const jumpToHighlight = (highlight: HighlightEntry) => {
    setPanelHighlightId(highlight.id);
    navigateTo(highlight.pageNumber);
    viewerRef.current?.focusHighlight?.(highlight.id);
  };

  let railContent;
  if (hasDocument && (pageCount > 0 || clipboard.length > 0)) {
    railContent = (
      <ThumbnailRail
        totalPages={pageCount}
        activePage={activePage}
        enabled={thumbsEnabled}
        scrollRootRef={railScrollRef}
        mountRadius={12}
        onPageClick={navigateTo}
        organizeMode={organizeActive}
        pageList={pageList}
        selectedPageIds={selectedPageIds}
        selectionAnchorId={docs.selectionAnchorId}
        onSelectionChange={docs.setSelection}
        clipboardCount={clipboard.length}
        onInsertClipboard={docs.insertClipboardAt}
      />
    );
  } else if (hasDocument) {
    railContent = <LoadingPages />;
  } else {
    railContent = <SkeletonCards />;
  }

  return (
    <div className="flex h-screen flex-col overflow-hidden bg-gray-50">
      <Header
        opening={opening}
        documentName={documentName}
        errorText={errorText}
        onOpen={() => void openPdfs("replace")}
        toolMode={toolMode}
        hasDocument={hasDocument}
        onSelectMode={() => changeToolMode("select")}
        onToolButton={onToolButton}
        searchOpen={searchOpen}
        onSearchButton={() => {
          setHighlightsOpen(false);
          setSearchOpen((open) => !open);
        }}
        searchPanel={
          <SearchPanel
            open={searchOpen}
            onClose={() => {
              setSearchOpen(false);
              setSearchHit(null);
            }}
            pageList={pageList}
            onJumpToMatch={(hit) => {
              setSearchHit(hit);
              setActivePage(hit.pageNumber);
            }}
          />
        }
        highlightsOpen={highlightsOpen}
        highlightCount={highlightList.length}
        onHighlightsButton={() => {
          setSearchOpen(false);
          setSearchHit(null);
          setHighlightsOpen((open) => !open);
        }}
        highlightsPanel={
          <HighlightsPanel
            open={highlightsOpen}
            onClose={() => setHighlightsOpen(false)}
            highlights={highlightList}
            selectedId={panelHighlightId}
            onJump={jumpToHighlight}
          />
        }
        saving={saving}
        onExport={() => void runExport()}
      />
      <div className="flex min-h-0 flex-1">
        <LeftRail
          pageCount={pageCount}
          hasDocument={hasDocument}
          organizeActive={organizeActive}
          onToggleOrganize={() => changeToolMode(organizeActive ? "select" : "organize")}
          toolOptions={
            <ToolOptions
              toolMode={toolMode}
              clipboardCount={clipboard.length}
              selectionCount={selectedPageIds.size}
              textSize={textSize}
              textColor={textColor}
              textBackground={textBackground}
              highlightColor={highlightColor}
              hasPendingImage={pendingImage !== null}
              onTextSize={(size) => {
                setTextSize(size);
                applyTextStyle({ size });
              }}
              onTextColor={(color) => {
                setTextColor(normalizeHexColor(color));
                applyTextStyle({ color });
              }}
              onTextBackground={(background) => {
                setTextBackground(background);
                applyTextStyle({ background });
              }}
              onHighlightColor={(colorId) => {
                setHighlightColor(colorId);
                viewerRef.current?.applyHighlightColorToSelected?.(colorId);
              }}
              onChooseImage={() => void chooseImage()}
            />
          }
          scrollRef={railScrollRef}
          opening={opening}
          onAddPdf={() => void openPdfs("append")}
          organiseButtons={
            organizeActive && (
              <OrganiseButtons
                selectionCount={selectedPageIds.size}
                clipboardCount={clipboard.length}
                canMoveUp={docs.canMoveUp}
                canMoveDown={docs.canMoveDown}
                onMoveStep={docs.queueMoveStep}
                onRotate={docs.rotateSelection}
                onCut={docs.cutSelection}
                onDiscard={docs.discardClipboard}
              />
            )
          }
          statusMessage={statusMessage}
        >
          {railContent}
        </LeftRail>
        <DocumentViewer
          ref={viewerRef}
          sources={sources}
          pageList={pageList}
          scrollToPage={scrollRequest.page}
          scrollNonce={scrollRequest.nonce}
          onDocumentLoad={handleDocumentLoad}
          onVisiblePageChange={setActivePage}
          mountRadius={12}
          warmRadius={200}
          toolMode={organizeActive ? "select" : toolMode}
          pendingImage={pendingImage}
          searchHit={searchHit}
          highlightColor={highlightColor}
          textColor={textColor}
          textSize={textSize}
          textBackground={textBackground}
          onHighlightsChange={onHighlightsChange}
        />
      </div>
      <SelectionDiagnostics />
    </div>
  );
}
