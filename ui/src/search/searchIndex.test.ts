import { beforeEach, describe, expect, it, vi } from "vitest";
import type { PageEntry, PdfSource } from "../model/types";

/** Page texts by source page; extraction calls by entry id; pages whose
 * extraction fails or waits for a release. */
const texts = new Map<number, string>();
const extracted: string[] = [];
const failing = new Set<number>();
let gate: Promise<void> | null = null;

vi.mock("../model/registry", () => ({
  resolvePage: async (position: number, list: PageEntry[]) => {
    const entry = list[position - 1];
    if (!entry || !texts.has(entry.sourcePage)) return null;
    const page = {
      getTextContent: async () => {
        extracted.push(entry.id + (entry.rotate ? `:r${entry.rotate}` : ""));
        if (gate) await gate;
        if (failing.has(entry.sourcePage)) throw new Error("broken page");
        return { items: [{ str: texts.get(entry.sourcePage) }] };
      },
    };
    return { page, entry, doc: null, cacheKey: entry.id };
  },
}));

const index = await import("./searchIndex");
const { searchIndexKey } = await import("./indexUpkeep");

const entry = (page: number, rotate = 0): PageEntry => ({ id: `src-1-p${page}`, sourceId: "src-1", sourcePage: page, rotate });
const found = (query: string, list: PageEntry[]) => index.searchIndexed(query, list).matches.map((m) => m.pageNumber);

let reports: string[];
beforeEach(() => {
  index.resetSearchIndex();
  texts.clear();
  extracted.length = 0;
  failing.clear();
  gate = null;
  for (let p = 1; p <= 4; p += 1) texts.set(p, `page ${p} text`);
  reports = [];
  return index.subscribeIndex((s) => reports.push(`${s.status} ${s.done}/${s.total}`));
});

describe("buildSearchIndex", () => {
  it("indexes every page, reporting each one, and ends ready", async () => {
    const list = [entry(1), entry(2), entry(3)];
    await index.buildSearchIndex(list);
    expect(reports).toEqual(["building 0/3", "building 1/3", "building 2/3", "building 3/3", "ready 3/3"]);
    expect(found("page 2", list)).toEqual([2]);
    expect(index.indexStatusSnapshot()).toEqual({ done: 3, total: 3, status: "ready" });
  });

  it("extracts only new and rotated pages on a rebuild, and forgets the pages that went", async () => {
    await index.buildSearchIndex([entry(1), entry(2)]);
    extracted.length = 0;
    reports.length = 0;
    const next = [entry(2, 90), entry(1), entry(3)];
    await index.buildSearchIndex(next);
    expect(extracted.sort()).toEqual(["src-1-p2:r90", "src-1-p3"]);
    expect(reports[0]).toBe("building 1/3");
    expect(found("text", next)).toEqual([1, 2, 3]);
    expect(found("page 2", [entry(2)])).toEqual([]);
  });

  it("reports ready at once when nothing is new", async () => {
    await index.buildSearchIndex([entry(1)]);
    reports.length = 0;
    await index.buildSearchIndex([entry(1)]);
    expect(reports).toEqual(["ready 1/1"]);
  });

  it("indexes pages that fail or do not resolve as empty text and goes on", async () => {
    failing.add(2);
    const list = [entry(1), entry(2), entry(9), entry(3)];
    await index.buildSearchIndex(list);
    expect(index.indexStatusSnapshot()).toEqual({ done: 4, total: 4, status: "ready" });
    expect(found("text", list)).toEqual([1, 4]);
  });

  it("stops a build superseded by a reset without writing, and stays idle", async () => {
    let release!: () => void;
    gate = new Promise((resolve) => (release = resolve));
    const first = index.buildSearchIndex([entry(1), entry(2), entry(3)]);
    await vi.waitFor(() => expect(extracted).toHaveLength(2));
    index.resetSearchIndex();
    release();
    await first;
    expect(index.indexStatusSnapshot().status).toBe("idle");
    expect(found("text", [entry(1), entry(2), entry(3)])).toEqual([]);
    expect(extracted).toHaveLength(2);
  });

  it("leaves the status to a newer build that has reported, instead of reporting cancelled", async () => {
    let release!: () => void;
    gate = new Promise((resolve) => (release = resolve));
    const first = index.buildSearchIndex([entry(1), entry(2)]);
    await vi.waitFor(() => expect(extracted).toHaveLength(2));
    // A newer build that is still waiting for its own first page.
    const second = index.buildSearchIndex([entry(3)]);
    reports.length = 0;
    release();
    await Promise.all([first, second]);
    expect(reports).toEqual(["building 1/1", "ready 1/1"]);
  });

  it("empties the index for an empty list", async () => {
    await index.buildSearchIndex([entry(1)]);
    await index.buildSearchIndex([]);
    expect(index.indexStatusSnapshot()).toEqual({ done: 0, total: 0, status: "ready" });
    expect(found("text", [entry(1)])).toEqual([]);
  });

  it("shares the pages between at most two workers", async () => {
    let release!: () => void;
    gate = new Promise((resolve) => (release = resolve));
    const build = index.buildSearchIndex([entry(1), entry(2), entry(3), entry(4)]);
    await vi.waitFor(() => expect(extracted).toHaveLength(2));
    expect(extracted).toEqual(["src-1-p1", "src-1-p2"]);
    release();
    await build;
    expect(extracted.sort()).toEqual(["src-1-p1", "src-1-p2", "src-1-p3", "src-1-p4"]);
  });
});

describe("searchIndexKey", () => {
  const source = (id: string) => ({ id }) as PdfSource;
  const sources = [source("src-1")];

  it("ignores the order of pages but not their set or rotation", () => {
    const key = searchIndexKey(sources, [entry(1), entry(2)]);
    expect(key).toBe("src-1::src-1-p1|src-1-p2");
    expect(searchIndexKey(sources, [entry(2), entry(1)])).toBe(key);
    expect(searchIndexKey(sources, [entry(1), entry(2, 90)])).toBe("src-1::src-1-p1|src-1-p2:r90");
    expect(searchIndexKey([...sources, source("src-2")], [entry(1), entry(2)])).not.toBe(key);
  });

  it("is empty without sources or pages", () => {
    expect(searchIndexKey([], [entry(1)])).toBe("");
    expect(searchIndexKey(sources, [])).toBe("");
  });
});
