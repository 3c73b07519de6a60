// The background index of the page texts, one for the whole page: built in
// idle time by two cooperative workers, page by page, and abandoned as soon
// as a newer build or a reset takes over.
import { pageCacheKey } from "../model/pageList";
import { resolvePage } from "../model/registry";
import type { PageEntry } from "../model/types";
import { pageTextOf } from "./normalize";
import { searchPages, type PageText, type SearchResult } from "./searchPages";

export type IndexState = "idle" | "building" | "ready" | "cancelled";

export interface IndexStatus {
  done: number;
  total: number;
  status: IndexState;
}

export interface IndexTask {
  entry: PageEntry;
  /** 1-based position in the page list. */
  virtualPage: number;
  key: string;
}

type IndexListener = (status: IndexStatus) => void;

const idleTimeoutMs = 24;
const emptyText: PageText = { text: "", textLower: "" };

const pageTextIndex = new Map<string, PageText>();
let indexGeneration = 0;
let indexStatus: IndexStatus = { done: 0, total: 0, status: "idle" };
/** The generation whose report the status is. */
let statusGeneration = 0;
const listeners = new Set<IndexListener>();

function report(generation: number, done: number, total: number, status: IndexState): void {
  statusGeneration = generation;
  indexStatus = { done, total, status };
  for (const listener of [...listeners]) {
    try {
      listener(indexStatusSnapshot());
    } catch {
      // A listener's failure is its own.
    }
  }
}

export function indexStatusSnapshot(): IndexStatus {
  return { ...indexStatus };
}

export function subscribeIndex(listener: IndexListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function resetSearchIndex(): void {
  const g = ++indexGeneration;
  pageTextIndex.clear();
  report(g, 0, 0, "idle");
}

/** Waits for the browser's next idle period (a 0 ms timer where idle
 * callbacks are missing). */
export function yieldToBrowser(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === "function") requestIdleCallback(() => resolve(), { timeout: idleTimeoutMs });
    else setTimeout(resolve, 0);
  });
}

async function indexPage(task: IndexTask, pageList: PageEntry[], g: number): Promise<void> {
  try {
    const resolved = await resolvePage(task.virtualPage, pageList);
    if (g !== indexGeneration) return;
    if (resolved && !pageTextIndex.has(task.key)) {
      const content = await resolved.page.getTextContent();
      if (g !== indexGeneration) return;
      const text = pageTextOf(content);
      pageTextIndex.set(task.key, { text, textLower: text.toLowerCase() });
      return;
    }
    if (resolved) return;
  } catch {
    if (g !== indexGeneration) return;
  }
  if (!pageTextIndex.has(task.key)) pageTextIndex.set(task.key, emptyText);
}

/** Brings the index up to date for the page list: drops the keys it no
 * longer has and extracts the text of the positions not yet indexed. */
export async function buildSearchIndex(pageList: PageEntry[], { concurrency = 2 }: { concurrency?: number } = {}): Promise<void> {
  const g = ++indexGeneration;
  if (pageList.length === 0) {
    pageTextIndex.clear();
    report(g, 0, 0, "ready");
    return;
  }
  const keys = pageList.map((entry) => pageCacheKey(entry) ?? "");
  const listed = new Set(keys);
  for (const key of [...pageTextIndex.keys()]) if (!listed.has(key)) pageTextIndex.delete(key);

  const tasks: IndexTask[] = [];
  pageList.forEach((entry, i) => {
    if (!pageTextIndex.has(keys[i])) tasks.push({ entry, virtualPage: i + 1, key: keys[i] });
  });
  const total = pageList.length;
  let done = total - tasks.length;
  report(g, done, total, tasks.length > 0 ? "building" : "ready");
  if (tasks.length === 0) return;

  let cursor = 0;
  const worker = async () => {
    while (cursor < tasks.length && g === indexGeneration) {
      const task = tasks[cursor];
      cursor += 1;
      await indexPage(task, pageList, g);
      if (g !== indexGeneration) return;
      done = Math.min(done + 1, total);
      report(g, done, total, "building");
      await yieldToBrowser();
    }
  };
  const workers = Math.max(1, Math.min(concurrency, tasks.length));
  await Promise.all(Array.from({ length: workers }, worker));

  if (g === indexGeneration) report(g, total, total, "ready");
  // A superseded build says so unless its successor has already reported.
  else if (statusGeneration === g) report(g, done, total, "cancelled");
}

export function searchIndexed(query: string, pageList: readonly PageEntry[]): SearchResult {
  return searchPages(query, pageList, pageTextIndex, pageCacheKey);
}
