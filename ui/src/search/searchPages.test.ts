import { describe, expect, it } from "vitest";
import type { PageEntry } from "../model/types";
import { collapseWhitespace, lowerRangeToText, normalizeQuery, pageTextOf } from "./normalize";
import { findOccurrences, searchPages, type PageText } from "./searchPages";

const indexed = (text: string): PageText => ({ text, textLower: text.toLowerCase() });
const entry = (id: string): PageEntry => ({ id, sourceId: "src-1", sourcePage: 1, rotate: 0 });

describe("normalisation", () => {
  it.each([
    ["  Hello   World  ", "hello world"],
    ["Tab\tand\nnew line", "tab and new line"],
    ["\u00a0no-break\u00a0spaces\u00a0", "no-break spaces"],
    ["   ", ""],
  ])("%j searches for %j", (query, expected) => expect(normalizeQuery(query)).toBe(expected));

  it("joins a page's text items with one space and keeps their case", () => {
    const content = { items: [{ str: "HELLO " }, { str: "" }, { type: "beginMarkedContent" }, { str: "  WORLD" }, { str: " " }, { str: "again" }] };
    expect(pageTextOf(content)).toBe("HELLO WORLD again");
    expect(pageTextOf({ items: [] })).toBe("");
    expect(collapseWhitespace(" a \n b ")).toBe("a b");
  });
});

describe("lowerRangeToText", () => {
  // "İ" lowers to "i" and a combining dot above: two characters for one.
  const text = "İSTANBUL and İzmir";
  const lower = text.toLowerCase();

  it("lowers a dotted capital I to two characters", () => {
    expect(lower).toBe("i\u0307stanbul and i\u0307zmir");
  });

  it.each([
    { what: "a word after one such letter", lowered: "and", letters: "and" },
    { what: "a word after two", lowered: "zmir", letters: "zmir" },
    { what: "the letter itself", lowered: "i\u0307zmir", letters: "İzmir" },
    { what: "only the dot's base", lowered: "i", letters: "İ" },
    { what: "the whole text", lowered: lower, letters: text },
  ])("maps $what back to the letters it came from", ({ lowered, letters }) => {
    const at = lower.indexOf(lowered);
    const [from, to] = lowerRangeToText(text, lower, at, at + lowered.length);
    expect(text.slice(from, to)).toBe(letters);
  });

  it("keeps positions where the lowering keeps the length, and clamps them", () => {
    expect(lowerRangeToText("ΟΔΟΣ Hello", "οδος hello", 5, 10)).toEqual([5, 10]);
    expect(lowerRangeToText(text, lower, 18, 99)).toEqual([16, 18]);
    expect(lowerRangeToText(text, lower, 5, 5)).toEqual([4, 4]);
  });
});

describe("findOccurrences", () => {
  it.each([
    ["abcabc", "abc", [0, 3]],
    ["aaaa", "aa", [0, 2]],
    ["aaa", "aa", [0]],
    ["catalogue of cats", "cat", [0, 13]],
    ["nothing here", "zebra", []],
    ["anything", "", []],
  ])("finds %j in %j at %j, never overlapping", (text, q, starts) => {
    expect(findOccurrences(text, text.toLowerCase(), q).map((o) => o.index)).toEqual(starts);
  });

  it("cuts snippets 42 characters either side and marks the cuts", () => {
    const text = "x".repeat(10) + "Needle" + "y".repeat(84);
    const [near] = findOccurrences(text, text.toLowerCase(), "needle");
    expect(near.snippet).toBe(`${"x".repeat(10)}Needle${"y".repeat(42)}…`);
    const late = "z".repeat(60) + "Needle";
    expect(findOccurrences(late, late.toLowerCase(), "needle")[0].snippet).toBe(`…${"z".repeat(42)}Needle`);
    expect(findOccurrences("Needle", "needle", "needle")[0].snippet).toBe("Needle");
  });

  it("cuts the snippet around the letters of the match when the lowering is longer", () => {
    const text = "İ".repeat(50) + "Needle" + "x".repeat(50);
    const [found] = findOccurrences(text, text.toLowerCase(), "needle");
    expect(found.index).toBe(100);
    expect(found.snippet).toBe(`…${"İ".repeat(42)}Needle${"x".repeat(42)}…`);
  });
});

describe("searchPages", () => {
  const list = [entry("a"), entry("b"), entry("c")];
  const index = new Map([
    ["a", indexed("Say HELLO WORLD now")],
    ["c", indexed("hello world, hello   world")],
  ]);
  const search = (query: string, options?: { limit?: number }, pages = list, from = index) =>
    searchPages(query, pages, from, (e) => e.id, options);

  it("matches the normalised phrase on every indexed page, numbering the matches", () => {
    const result = search("  Hello   World  ");
    expect(result.query).toBe("hello world");
    expect(result.matches.map((m) => [m.id, m.pageNumber, m.cacheKey, m.index])).toEqual([
      ["a:4:1", 1, "a", 4],
      ["c:0:2", 3, "c", 0],
    ]);
    expect(result.totalCount).toBe(2);
    expect(result.truncated).toBe(false);
    expect(result.matches[0].snippet).toBe("Say HELLO WORLD now");
  });

  it("keeps 150 of 200 matches but counts them all", () => {
    const many = new Map([["a", indexed("ab ".repeat(200))]]);
    const result = search("ab", undefined, [entry("a")], many);
    expect(result.matches).toHaveLength(150);
    expect(result.totalCount).toBe(200);
    expect(result.truncated).toBe(true);
    expect(result.matches.at(-1)!.id).toBe("a:447:150");
  });

  it.each([
    [0, 1],
    [2.7, 2],
    [Number.NaN, 1],
  ])("keeps at least one match and a whole number of them for limit %d", (limit, kept) => {
    expect(search("hello", { limit }).matches).toHaveLength(kept);
  });

  it("answers nothing for a blank query or no pages", () => {
    expect(search("   ")).toEqual({ query: "", matches: [], totalCount: 0, truncated: false });
    expect(search("hello", undefined, [])).toEqual({ query: "hello", matches: [], totalCount: 0, truncated: false });
  });
});
