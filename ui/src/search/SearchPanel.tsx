// The keyword search drop-down under the Search button: searches the index
// as the user types, lists the matches and steps through them.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { PageEntry, SearchHit } from "../model/types";
import { indexPercent, indexStatusText, listFootText, resultStatusText } from "./panelStatus";
import { indexStatusSnapshot, searchIndexed, subscribeIndex, type IndexStatus } from "./searchIndex";
import { emptySearchResult, type SearchMatch, type SearchResult } from "./searchPages";
import { SearchSchedule } from "./searchSchedule";
import { stepMatch } from "./stepMatch";

export interface SearchPanelProps {
  open: boolean;
  onClose: () => void;
  pageList: PageEntry[];
  onJumpToMatch: (hit: SearchHit) => void;
}

const placeholder = 'Search phrase… e.g. "This is my search term"';
const stepButton =
  "rounded-md border border-gray-200 px-2 py-1 text-xs text-gray-700 enabled:hover:bg-gray-50 disabled:cursor-not-allowed disabled:opacity-40";

function useIndexStatus(): IndexStatus {
  const [status, setStatus] = useState(indexStatusSnapshot);
  useEffect(() => {
    setStatus(indexStatusSnapshot());
    return subscribeIndex(setStatus);
  }, []);
  return status;
}

export function SearchPanel({ open, onClose, pageList, onJumpToMatch }: SearchPanelProps) {
  const [query, setQuery] = useState("");
  const [result, setResult] = useState<SearchResult>(emptySearchResult);
  const [searching, setSearching] = useState(false);
  const [activeId, setActiveId] = useState<string | null>(null);
  const indexStatus = useIndexStatus();
  const inputRef = useRef<HTMLInputElement | null>(null);
  const latest = useRef({ query, pageList, activeId, onClose, onJumpToMatch });
  latest.current = { query, pageList, activeId, onClose, onJumpToMatch };
  const scheduleRef = useRef<SearchSchedule | null>(null);

  /** Runs the search on the current query at once; answers the result. */
  const searchNow = useCallback((): SearchResult => {
    scheduleRef.current?.cancel();
    const { query: q, pageList: list } = latest.current;
    if (q.trim() === "") {
      setResult(emptySearchResult);
      setSearching(false);
      setActiveId(null);
      return emptySearchResult;
    }
    const fresh = searchIndexed(q, list);
    setResult(fresh);
    setSearching(false);
    return fresh;
  }, []);
  scheduleRef.current ??= new SearchSchedule(searchNow);
  const schedule = scheduleRef.current;

  useEffect(() => {
    if (!open) return;
    if (query.trim() === "") {
      searchNow();
      return;
    }
    setSearching(true);
    schedule.restart();
    return () => schedule.cancel();
  }, [open, query, pageList, searchNow, schedule]);

  // Pages finishing in the index refresh the matches shown.
  const refreshable = open && query.trim() !== "";
  useEffect(() => {
    if (refreshable) schedule.refresh();
  }, [indexStatus.done, indexStatus.status, refreshable, schedule]);

  useEffect(() => {
    if (!open) return;
    const focus = setTimeout(() => inputRef.current?.focus(), 0);
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      latest.current.onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      clearTimeout(focus);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  const choose = (match: SearchMatch) => {
    setActiveId(match.id);
    const { query: q, onJumpToMatch: jump } = latest.current;
    jump({ id: match.id, pageNumber: match.pageNumber, index: match.index, query: q.trim() });
  };

  const step = (matches: readonly SearchMatch[], direction: 1 | -1) => {
    const next = stepMatch(matches, latest.current.activeId, direction);
    if (next) choose(next);
  };

  const onInputKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    step(searchNow().matches, event.shiftKey ? -1 : 1);
  };

  if (!open) return null;

  const building = indexStatus.status === "building";
  const foot = listFootText(query, searching, result, indexStatus);
  return (
    <div
      role="dialog"
      aria-label="Keyword search"
      className="absolute top-full right-0 z-40 mt-1.5 w-88 max-w-[calc(100vw-1.5rem)] rounded-lg border border-gray-200 bg-white shadow-xl"
    >
      <div className="flex items-center gap-1.5 border-b border-gray-100 p-2">
        <label className="min-w-0 flex-1">
          <span className="sr-only">Search PDF</span>
          <input
            ref={inputRef}
            type="search"
            value={query}
            placeholder={placeholder}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => {
              setQuery(event.target.value);
              setActiveId(null);
            }}
            onKeyDown={onInputKeyDown}
            className="w-full rounded-md border border-gray-300 px-2 py-1 text-sm outline-none focus:border-teal-600 focus:ring-1 focus:ring-teal-600"
          />
        </label>
        <button
          type="button"
          title="Previous match (Shift+Enter)"
          disabled={result.matches.length === 0}
          onClick={() => step(result.matches, -1)}
          className={stepButton}
        >
          ↑
        </button>
        <button
          type="button"
          title="Next match (Enter)"
          disabled={result.matches.length === 0}
          onClick={() => step(result.matches, 1)}
          className={stepButton}
        >
          ↓
        </button>
        <button
          type="button"
          title="Close (Esc)"
          onClick={onClose}
          className="rounded-md px-2 py-1 text-xs text-gray-500 hover:bg-gray-100 hover:text-gray-900"
        >
          ✕
        </button>
      </div>
      <div className="flex items-center justify-between gap-2 px-3 pt-1.5 text-[11px] text-gray-500">
        <span data-search-status>{resultStatusText(query, searching, result)}</span>
        <span data-index-status className="tabular-nums">
          {indexStatusText(indexStatus)}
        </span>
      </div>
      {building && (
        <div className="mx-3 mt-1 h-0.5 overflow-hidden rounded bg-gray-100">
          <div className="h-full bg-teal-600" style={{ width: `${indexPercent(indexStatus)}%` }} />
        </div>
      )}
      <div className="sm-scroll max-h-64 overflow-y-auto p-1.5">
        {result.matches.map((match) => (
          <button
            key={match.id}
            type="button"
            data-match={match.id}
            aria-current={match.id === activeId ? "true" : undefined}
            onClick={() => choose(match)}
            className={`block w-full rounded-md px-2 py-1.5 text-left ${
              match.id === activeId ? "bg-teal-50 ring-1 ring-teal-200" : "hover:bg-gray-50"
            }`}
          >
            <span className="block text-[10px] font-semibold tracking-wide text-gray-500 uppercase">
              Page {match.pageNumber}
            </span>
            <span className="line-clamp-2 text-xs text-gray-800">{match.snippet}</span>
          </button>
        ))}
        {foot && <div className="px-2 py-2 text-center text-[11px] text-gray-500">{foot}</div>}
      </div>
    </div>
  );
}
