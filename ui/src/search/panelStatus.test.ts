import { describe, expect, it } from "vitest";
import { indexStatusText, listFootText, resultStatusText } from "./panelStatus";
import type { IndexStatus } from "./searchIndex";
import { emptySearchResult, type SearchMatch, type SearchResult } from "./searchPages";
import { stepMatch } from "./stepMatch";

const match = (n: number): SearchMatch => ({ id: `k:${n}:${n}`, pageNumber: n, cacheKey: "k", index: n, snippet: "" });
const result = (kept: number, count = kept): SearchResult => ({
  query: "q",
  matches: Array.from({ length: kept }, (_, i) => match(i + 1)),
  totalCount: count,
  truncated: count > kept,
});
const status = (s: IndexStatus["status"], done = 0, total = 0): IndexStatus => ({ done, total, status: s });

describe("the status row", () => {
  it.each([
    ["  ", false, emptySearchResult, "Phrase search · case-insensitive"],
    ["abc", true, result(3), "Searching…"],
    ["abc", false, result(150, 200), "Showing 150 of 200"],
    ["abc", false, result(1), "1 match"],
    ["abc", false, result(2), "2 matches"],
    ["abc", false, result(0), "No matches"],
  ])("query %j, searching %s", (query, searching, found, text) => {
    expect(resultStatusText(query, searching, found)).toBe(text);
  });

  it.each([
    [status("building", 1, 3), "Indexing 1/3 (33%)"],
    [status("building", 2, 3), "Indexing 2/3 (67%)"],
    [status("building", 0, 0), "Waiting to index…"],
    [status("ready", 14, 14), "14 pages indexed"],
    [status("idle"), "Waiting to index…"],
    [status("cancelled", 2, 5), "Waiting to index…"],
  ])("index %j", (s, text) => expect(indexStatusText(s)).toBe(text));
});

describe("the list foot", () => {
  it.each([
    ["abc", false, result(0), status("ready", 3, 3), "No pages contain that phrase"],
    ["abc", false, result(0), status("building", 1, 3), "Still indexing — matches appear as pages finish"],
    ["abc", true, result(0), status("ready", 3, 3), null],
    [" ", false, emptySearchResult, status("ready", 3, 3), null],
    ["abc", false, result(150, 200), status("ready", 3, 3), "Narrow your phrase to see more specific hits"],
    ["abc", false, result(3), status("ready", 3, 3), null],
    // The matches of the pages indexed so far, and more to come.
    ["abc", false, result(3), status("building", 2, 3), "Still indexing — matches appear as pages finish"],
    ["abc", true, result(3), status("building", 2, 3), null],
    ["abc", false, result(150, 200), status("building", 2, 3), "Narrow your phrase to see more specific hits"],
  ])("query %j, searching %s", (query, searching, found, s, text) => {
    expect(listFootText(query, searching, found, s)).toBe(text);
  });
});

describe("stepMatch", () => {
  const three = [match(1), match(2), match(3)];
  it.each([
    [null, 1, 1],
    [null, -1, 3],
    ["k:1:1", 1, 2],
    ["k:3:3", 1, 1],
    ["k:1:1", -1, 3],
    ["gone", -1, 3],
  ] as const)("from %s by %d goes to match %d", (active, direction, expected) => {
    expect(stepMatch(three, active, direction)?.pageNumber).toBe(expected);
  });

  it("goes nowhere without matches", () => expect(stepMatch([], null, 1)).toBeNull());
});
