// Finding a phrase in the indexed page texts.
import type { PageEntry } from "../model/types";
import { lowerRangeToText, normalizeQuery } from "./normalize";

export interface PageText {
  text: string;
  textLower: string;
}

export interface Occurrence {
  /** Start in the page's lower-case text. */
  index: number;
  snippet: string;
}

export interface SearchMatch {
  id: string;
  /** 1-based position in the page list. */
  pageNumber: number;
  cacheKey: string;
  index: number;
  snippet: string;
}

export interface SearchResult {
  query: string;
  matches: SearchMatch[];
  totalCount: number;
  truncated: boolean;
}

export const emptySearchResult: SearchResult = { query: "", matches: [], totalCount: 0, truncated: false };

export const snippetRadius = 42;
export const matchLimit = 150;

/** Every non-overlapping occurrence of q in lower, with the surrounding text
 * of `text` as its snippet. */
export function findOccurrences(text: string, lower: string, q: string, radius = snippetRadius): Occurrence[] {
  const found: Occurrence[] = [];
  if (q === "") return found;
  for (let i = lower.indexOf(q); i >= 0; i = lower.indexOf(q, i + Math.max(1, q.length))) {
    const [at, end] = lowerRangeToText(text, lower, i, i + q.length);
    const from = Math.max(0, at - radius);
    const to = Math.min(text.length, end + radius);
    const snippet = `${from > 0 ? "…" : ""}${text.slice(from, to)}${to < text.length ? "…" : ""}`;
    found.push({ index: i, snippet });
  }
  return found;
}

export interface PageTextLookup {
  get(key: string): PageText | undefined;
}

export function searchPages(
  query: string,
  pageList: readonly PageEntry[],
  index: PageTextLookup,
  keyOf: (entry: PageEntry) => string | null,
  { limit = matchLimit }: { limit?: number } = {},
): SearchResult {
  const q = normalizeQuery(query);
  if (q === "" || pageList.length === 0) return { query: q, matches: [], totalCount: 0, truncated: false };
  const keep = Math.max(1, Math.floor(Number.isNaN(limit) ? 1 : limit));
  const matches: SearchMatch[] = [];
  let count = 0;
  pageList.forEach((entry, i) => {
    const key = keyOf(entry);
    const page = key === null ? undefined : index.get(key);
    if (!key || !page) return;
    for (const { index: at, snippet } of findOccurrences(page.text, page.textLower, q)) {
      count += 1;
      if (matches.length < keep) matches.push({ id: `${key}:${at}:${count}`, pageNumber: i + 1, cacheKey: key, index: at, snippet });
    }
  });
  return { query: q, matches, totalCount: count, truncated: count > matches.length };
}
