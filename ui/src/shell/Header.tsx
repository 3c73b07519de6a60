// The header: the product and the Open button on the left, the tool bar in
// the middle, search, highlights and export on the right.
import type { ReactNode } from "react";
import iconUrl from "../assets/sheafmill-icon.svg?no-inline";
import { PRODUCT_NAME } from "../product";
import { FolderIcon, MagnifierIcon, MarkerIcon, TrayArrowIcon } from "./icons";
import { toolTable, type ToolEntry, type ToolMode } from "./toolTable";

export interface HeaderProps {
  opening: boolean;
  documentName: string;
  errorText: string;
  onOpen: () => void;
  toolMode: ToolMode;
  hasDocument: boolean;
  onSelectMode: () => void;
  onToolButton: (tool: ToolEntry) => void;
  searchOpen: boolean;
  onSearchButton: () => void;
  searchPanel: ReactNode;
  highlightsOpen: boolean;
  highlightCount: number;
  onHighlightsButton: () => void;
  highlightsPanel: ReactNode;
  saving: boolean;
  onExport: () => void;
}

const segmentBase =
  "inline-flex items-center gap-1.5 rounded-md px-2.5 py-1 text-xs font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-40";
const segmentOn = "bg-white text-gray-900 shadow-sm";
const segmentOff = "text-gray-600 enabled:hover:bg-white/70 enabled:hover:text-gray-900";

const actionBase =
  "inline-flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-xs font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-40";
const actionIdle = "border border-gray-200 bg-white text-gray-700 enabled:hover:bg-gray-50";

export function Header(props: HeaderProps) {
  const { opening, documentName, errorText, toolMode, hasDocument } = props;
  const highlightsLabel = props.highlightCount > 0 ? `Highlights (${props.highlightCount})` : "Highlights";
  // One row of 48 px (with the border) when the window is wide enough;
  // narrower, the document name, the tool bar and the right group wrap onto
  // further rows in turn, so every control keeps a place of its own. The
  // error shows under the rows.
  return (
    <header className="shrink-0 border-b border-gray-200 bg-white px-4">
      <div className="flex min-h-[47px] flex-wrap items-center gap-x-4 gap-y-1.5 py-1.5">
        <div data-header-group="left" className="flex max-w-full min-w-0 flex-wrap items-center gap-x-2.5 gap-y-1.5">
          <img
            src={iconUrl}
            alt=""
            draggable={false}
            className="h-7 w-7 shrink-0 rounded-[7px] shadow-sm ring-1 ring-black/5"
          />
          <span className="text-sm font-semibold text-gray-900">{PRODUCT_NAME}</span>
          <span className="rounded bg-blue-100 px-1.5 py-0.5 text-xs font-medium text-blue-700">beta</span>
          <span className="h-4 w-px shrink-0 bg-gray-200" />
          <button
            type="button"
            onClick={props.onOpen}
            disabled={opening}
            className="inline-flex shrink-0 items-center gap-1.5 rounded-md bg-blue-600 px-3 py-1.5 text-xs font-medium text-white shadow-sm transition-colors enabled:hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-60"
          >
            <FolderIcon />
            {opening ? "Opening…" : "Open PDF"}
          </button>
        </div>
        {documentName !== "" && (
          <span data-document-name className="max-w-48 min-w-0 truncate text-xs text-gray-400" title={documentName}>
            {documentName}
          </span>
        )}

        <div
          data-header-group="tools"
          className="ml-auto flex max-w-full flex-wrap items-center gap-0.5 rounded-lg bg-gray-100 p-0.5"
          role="toolbar"
          aria-label="Tools"
        >
          <button
            type="button"
            title="Select text / fill forms"
            aria-pressed={toolMode === "select"}
            onClick={props.onSelectMode}
            className={`${segmentBase} ${toolMode === "select" ? segmentOn : segmentOff}`}
          >
            Select
          </button>
          {toolTable.map((tool) => {
            const Icon = tool.icon;
            return (
              <button
                key={tool.id}
                type="button"
                title={tool.title}
                aria-label={tool.label}
                aria-pressed={toolMode === tool.id}
                disabled={!hasDocument}
                onClick={() => props.onToolButton(tool)}
                className={`${segmentBase} ${toolMode === tool.id ? segmentOn : segmentOff}`}
              >
                <Icon />
                <span className="hidden xl:inline">{tool.label}</span>
              </button>
            );
          })}
        </div>

        <div data-header-group="right" className="relative ml-auto flex max-w-full flex-wrap items-center gap-2">
          <button
            type="button"
            title="Keyword search (Ctrl+F)"
            aria-label="Search"
            aria-pressed={props.searchOpen}
            disabled={!hasDocument}
            onClick={props.onSearchButton}
            className={`${actionBase} ${props.searchOpen ? "bg-teal-700 text-white shadow-sm" : actionIdle}`}
          >
            <MagnifierIcon />
            <span className="hidden sm:inline">Search</span>
          </button>
          {props.searchPanel}
          <button
            type="button"
            title="Show all highlights"
            aria-label={highlightsLabel}
            aria-pressed={props.highlightsOpen}
            disabled={!hasDocument}
            onClick={props.onHighlightsButton}
            className={`${actionBase} ${props.highlightsOpen ? "bg-amber-500 text-white shadow-sm" : actionIdle}`}
          >
            <MarkerIcon />
            <span className="hidden sm:inline">{highlightsLabel}</span>
          </button>
          {props.highlightsPanel}
          <button
            type="button"
            title="Export the document"
            disabled={!hasDocument || props.saving}
            onClick={props.onExport}
            className={`${actionBase} bg-gray-900 text-white shadow-sm enabled:hover:bg-gray-800`}
          >
            <TrayArrowIcon />
            {props.saving ? "Saving…" : "Export"}
          </button>
        </div>
      </div>
      {errorText !== "" && (
        <p role="alert" className="max-w-md pb-2 text-xs leading-tight break-words text-red-600" title={errorText}>
          {errorText}
        </p>
      )}
    </header>
  );
}
