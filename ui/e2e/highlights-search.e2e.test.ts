// Text highlights and text search in Chromium against the command harness:
// highlighting a selection, recolouring, the highlights panel, the round trip
// of highlights through an exported file, a document's own highlights, and
// searching a real paper.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { makeTestPdf, type TestPage } from "../src/testing/testPdf";
import { launchBrowser, type Browser } from "./browser";
import { fixtureDir } from "./fixtures";
import { corpusFile, writeRepeatedPaper } from "./corpus";
import { harnessMissing, startHarness, type Harness } from "./harness";

const paper = corpusFile("tracemonkey.pdf");
const ownHighlight = corpusFile("annotation-highlight.pdf");
const turnedLabels = corpusFile("annotations-rotated-90.pdf");

let harness: Harness;
let browser: Browser;
let dir: string;
let page: Page;
let pageErrors: string[];
const files: Record<string, string> = {};

// Three pages of words, each word a text item of its own.
const words = (lines: string[][], size = 16): TestPage => ({
  texts: lines.flatMap((line, row) => line.map((text, i) => ({ x: 72 + i * 110, y: 700 - row * 40, size, text }))),
});
const wordsPdf: TestPage[] = [
  words([
    ["Alpha", "Bravo", "Charlie"],
    ["Delta", "Echo", "Foxtrot"],
  ]),
  words([["Golf", "Hotel", "India"]]),
  words([["Juliett", "Kilo", "Lima"]]),
];

// "Rotated" in Helvetica 16 is 56 units wide; the quadrilateral covers it
// from the descent to the ascent.
const quad = (x1: number, y1: number, x2: number, y2: number) => [x1, y2, x2, y2, x1, y1, x2, y1].join(" ");
const turnedPdf: TestPage = {
  rotate: 90,
  texts: [
    { x: 72, y: 700, size: 16, text: "Rotated" },
    { x: 200, y: 700, size: 16, text: "page" },
  ],
  annots: [`<< /Type /Annot /Subtype /Highlight /Rect [72 696 128 712] /C [0 0 1] /QuadPoints [${quad(72, 696.7, 128, 711.5)}] >>`],
};

// "İ" lowers to two characters: every later word of the page sits one
// character further on in the lower-case text than in the text.
const dottedPdf: TestPage = words([
  ["İSTANBUL", "İzmir", "Ankara"],
  ["Bursa", "İzmit", "Konya"],
]);

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  dir = fixtureDir();
  files.words = join(dir, "words.pdf");
  writeFileSync(files.words, makeTestPdf(wordsPdf));
  files.turned = join(dir, "turned.pdf");
  writeFileSync(files.turned, makeTestPdf(turnedPdf));
  files.dotted = join(dir, "dotted.pdf");
  writeFileSync(files.dotted, makeTestPdf(dottedPdf));
  harness = await startHarness();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await harness?.stop();
});

afterEach(async () => {
  await page?.close();
  expect(pageErrors).toEqual([]);
});

async function openApp(): Promise<void> {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(harness.url);
  await page.getByRole("button", { name: "Open PDF" }).waitFor();
}

const button = (name: string) => page.getByRole("button", { name, exact: true });

async function openFile(path: string, pages: number): Promise<void> {
  await harness.queueDialogs({ open: [[path]] });
  await button("Open PDF").click();
  await expect.poll(() => page.locator("[data-page]").count()).toBeGreaterThanOrEqual(Math.min(pages, 13));
  await expect.poll(() => button("Open PDF").isEnabled()).toBe(true);
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const span = (position: number, text: string) =>
  page.locator(`[data-page="${position}"] .textLayer span`).filter({ hasText: new RegExp(`^${text}$`) });

async function spanBox(position: number, text: string): Promise<Box> {
  await expect.poll(() => span(position, text).count()).toBe(1);
  await span(position, text).scrollIntoViewIfNeeded();
  return (await span(position, text).boundingBox())!;
}

/** Drags across a word along its middle, from just before it to just after
 * it (outside any highlight already on it, which would take the press). */
async function selectWord(position: number, text: string): Promise<void> {
  const box = await spanBox(position, text);
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x - 3, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, y, { steps: 4 });
  await page.mouse.move(box.x + box.width + 3, y, { steps: 4 });
  await page.mouse.up();
}

interface ShownHighlight {
  id: string;
  color: string;
  rects: Box[];
  selected: boolean;
}

function shownHighlights(): Promise<ShownHighlight[]> {
  return page.$$eval("[data-highlight]", (groups) =>
    groups.map((group) => ({
      id: group.getAttribute("data-highlight")!,
      color: group.getAttribute("data-highlight-color")!,
      rects: Array.from(group.querySelectorAll("[title$='click to select']"), (el) => {
        const r = el.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };
      }),
      selected: group.querySelector("[data-delete]") !== null,
    })),
  );
}

const selectionText = () => page.evaluate(() => window.getSelection()?.toString() ?? "");

/** The share of the smaller box that the two boxes have in common. */
function overlap(a: Box, b: Box): number {
  const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  if (w <= 0 || h <= 0) return 0;
  return (w * h) / Math.min(a.width * a.height, b.width * b.height);
}

/** Whether a highlight box lies over a word: they share most of their area
 * and neither runs far past the other. */
function expectOver(rect: Box, word: Box) {
  expect(overlap(rect, word)).toBeGreaterThan(0.8);
  expect(Math.abs(rect.width - word.width)).toBeLessThan(Math.max(6, 0.25 * word.width));
  expect(Math.abs(rect.height - word.height)).toBeLessThan(Math.max(6, 0.35 * word.height));
}

async function exportTo(name: string): Promise<string> {
  const outPath = join(dir, name);
  await harness.queueDialogs({ save: [outPath] });
  await button("Export").click();
  await expect.poll(() => page.getByText(`Saved: ${outPath}`).count()).toBe(1);
  return outPath;
}

async function chooseHighlightTool(): Promise<void> {
  await button("Highlight").click();
  await expect.poll(() => button("Highlight").getAttribute("aria-pressed")).toBe("true");
}

describe("highlighting text", () => {
  it("turns a selected word into one highlight in the current colour and clears the selection", async () => {
    await openApp();
    await openFile(files.words, 3);
    await chooseHighlightTool();
    await button("Pink highlight").click();
    await selectWord(1, "Bravo");
    await expect.poll(shownHighlights).toHaveLength(1);
    const [made] = await shownHighlights();
    expect(made).toMatchObject({ id: "hl-1", color: "pink", selected: true });
    expect(made.rects).toHaveLength(1);
    expectOver(made.rects[0], await spanBox(1, "Bravo"));
    expect(await selectionText()).toBe("");
    expect(await button("Highlights (1)").isVisible()).toBe(true);

    // The selected highlight takes the colour picked next.
    await button("Blue highlight").click();
    await expect.poll(async () => (await shownHighlights())[0].color).toBe("blue");

    // Highlighting the word again, now in green, replaces the blue highlight.
    await selectWord(1, "Alpha");
    await button("Green highlight").click();
    await selectWord(1, "Bravo");
    await expect.poll(async () => (await shownHighlights()).map((h) => [h.id, h.color])).toEqual([
      ["hl-2", "green"],
      ["hl-3", "green"],
    ]);

    // The remove button deletes it.
    await page.locator("[data-highlight='hl-3'] [data-delete]").click();
    await expect.poll(async () => (await shownHighlights()).map((h) => h.id)).toEqual(["hl-2"]);
  });

  it("makes nothing of a selection over two pages and leaves it in place", async () => {
    await openApp();
    await openFile(files.words, 3);
    await chooseHighlightTool();
    await spanBox(2, "Golf");
    await page.evaluate(() => {
      const from = document.querySelector('[data-page="1"] .textLayer span')!.firstChild!;
      const to = document.querySelector('[data-page="2"] .textLayer span')!.firstChild!;
      window.getSelection()!.setBaseAndExtent(from, 0, to, 2);
      window.dispatchEvent(new PointerEvent("pointerup"));
    });
    // Two frames: the tool reads the selection in the first.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await shownHighlights()).toEqual([]);
    expect(await selectionText()).toContain("Alpha");
  });

  it("lists the highlights in reading order, filters them by colour and jumps to them", async () => {
    await openApp();
    await openFile(files.words, 3);
    await chooseHighlightTool();
    await selectWord(1, "Echo");
    await selectWord(1, "Alpha");
    await selectWord(2, "Hotel");
    await button("Blue highlight").click();
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => [h.id, h.color]))).toEqual([
      ["hl-1", "yellow"],
      ["hl-2", "yellow"],
      ["hl-3", "blue"],
    ]);

    await button("Highlights (3)").click();
    const dialog = page.getByRole("dialog", { name: "All highlights" });
    const rows = () => dialog.locator("[data-highlight-row]").allTextContents();
    expect(await rows()).toEqual(["Page 1 · YellowHighlight 1", "Page 1 · YellowHighlight 2", "Page 2 · BlueHighlight 3"]);
    expect(await dialog.locator("[data-highlight-row]").evaluateAll((els) => els.map((el) => el.getAttribute("data-highlight-row")))).toEqual([
      "hl-2",
      "hl-1",
      "hl-3",
    ]);
    expect(await dialog.getByText("3 shown · 3 total · saved with Export").isVisible()).toBe(true);

    await dialog.getByTitle("Show only Blue").click();
    expect(await rows()).toEqual(["Page 2 · BlueHighlight 1"]);
    expect(await dialog.getByTitle("Hide Blue").getAttribute("aria-pressed")).toBe("true");
    expect(await dialog.getByTitle("Also show Yellow").isVisible()).toBe(true);
    expect(await dialog.getByText("1 shown · 3 total · saved with Export").isVisible()).toBe(true);
    await dialog.getByRole("button", { name: "Clear" }).click();
    expect(await rows()).toHaveLength(3);

    // Jumping selects the highlight on its page and keeps the panel open.
    await dialog.locator("[data-highlight-row='hl-3']").click();
    await expect.poll(() => page.locator("[data-highlight='hl-3'] [data-delete]").count()).toBe(1);
    expect(await dialog.locator("[data-highlight-row='hl-3']").getAttribute("class")).toContain("bg-amber");
    const slot = (await page.locator('[data-page="2"]').boundingBox())!;
    const root = (await page.locator("[data-pdf-scroll-root]").boundingBox())!;
    expect(slot.y).toBeLessThan(root.y + root.height / 2);
    expect(slot.y + slot.height).toBeGreaterThan(root.y);

    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
  });

  it("brings the highlights back from an exported file, with new ids over the same words", async () => {
    await openApp();
    await openFile(files.words, 3);
    await chooseHighlightTool();
    await selectWord(1, "Charlie");
    await selectWord(2, "India");
    await button("Pink highlight").click();
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => [h.id, h.color]))).toEqual([
      ["hl-1", "yellow"],
      ["hl-2", "pink"],
    ]);
    const exported = await exportTo("words-highlighted.pdf");

    await openFile(exported, 3);
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => [h.id, h.color]))).toEqual([
      ["hl-loaded-1", "yellow"],
      ["hl-loaded-2", "pink"],
    ]);
    const charlieWord = await spanBox(1, "Charlie");
    const [charlie] = await shownHighlights();
    expect(charlie.rects).toHaveLength(1);
    expectOver(charlie.rects[0], charlieWord);
    const indiaWord = await spanBox(2, "India");
    expectOver((await shownHighlights())[1].rects[0], indiaWord);

    // The counter goes on from the highlights found.
    await chooseHighlightTool();
    await selectWord(2, "Golf");
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => h.id).sort())).toEqual([
      "hl-3",
      "hl-loaded-1",
      "hl-loaded-2",
    ]);
  });

  /** Turns page 2 in organise mode and highlights its word "Hotel". */
  async function highlightOnTurnedPage(): Promise<void> {
    await openApp();
    await openFile(files.words, 3);
    await button("Organize").click();
    await page.locator('[data-thumb-page="2"] button').click();
    await button("Rotate 90°").click();
    await chooseHighlightTool();
    await expect.poll(async () => {
      const box = await spanBox(2, "Hotel");
      return box.height > box.width;
    }).toBe(true);
    await selectWord(2, "Hotel");
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => h.id))).toEqual(["hl-1"]);
  }

  it("highlights a word on a page shown turned", async () => {
    await highlightOnTurnedPage();
    const [made] = await shownHighlights();
    expect(made.rects).toHaveLength(1);
    expectOver(made.rects[0], await spanBox(2, "Hotel"));
  });

  it("brings back a highlight made on a page shown turned over the same word", async () => {
    await highlightOnTurnedPage();
    const exported = await exportTo("words-turned.pdf");
    await openFile(exported, 3);
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => h.id))).toEqual(["hl-loaded-1"]);
    const word = await spanBox(2, "Hotel");
    expect(word.height).toBeGreaterThan(word.width);
    expectOver((await shownHighlights())[0].rects[0], word);
  });

  it("shows a page's own highlight over its word on a page shown turned, and turns it with the page", async () => {
    await openApp();
    await openFile(files.turned, 1);
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => [h.id, h.color]))).toEqual([
      ["hl-loaded-1", "blue"],
    ]);
    const word = await spanBox(1, "Rotated");
    expect(word.height).toBeGreaterThan(word.width);
    expectOver((await shownHighlights())[0].rects[0], word);

    await button("Organize").click();
    await page.locator('[data-thumb-page="1"] button').click();
    await button("Rotate 90°").click();
    await button("Select").click();
    await expect.poll(async () => (await spanBox(1, "Rotated")).width).toBeGreaterThan(word.height - 2);
    await expect.poll(async () => {
      const [turned] = await shownHighlights();
      return overlap(turned.rects[0], await spanBox(1, "Rotated"));
    }).toBeGreaterThan(0.8);
  });

  it.skipIf(!ownHighlight)("shows a corpus file's own highlight on load and keeps it through an export", async () => {
    await openApp();
    await openFile(ownHighlight!, 1);
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => [h.id, h.color]))).toEqual([
      ["hl-loaded-1", "yellow"],
    ]);
    const [before] = await shownHighlights();
    expect(before.rects).toHaveLength(1);
    const exported = await exportTo("annotation-highlight-again.pdf");

    await openFile(exported, 1);
    await expect.poll(() => shownHighlights().then((list) => list.map((h) => h.id))).toEqual(["hl-loaded-1"]);
    const [after] = await shownHighlights();
    expect(after.color).toBe("yellow");
    for (const key of ["x", "y", "width", "height"] as const) {
      expect(Math.abs(after.rects[0][key] - before.rects[0][key])).toBeLessThan(1.5);
    }
  });
});

const panel = () => page.getByRole("dialog", { name: "Keyword search" });
const status = () => panel().locator("[data-search-status]").textContent();
const indexStatus = () => panel().locator("[data-index-status]").textContent();
/** How long a test waits for the index: the paper's pages take a while on
 * a busy machine. */
const indexing = { timeout: 60_000 };
const activeMatch = () => panel().locator("[data-match][aria-current='true']").getAttribute("data-match");
const marks = () =>
  page.$$eval("[data-search-mark]", (els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { page: Number(el.closest("[data-page]")!.getAttribute("data-page")), x: r.x, y: r.y, width: r.width, height: r.height };
    }),
  );

/** Searches for a phrase in the open panel and goes to its first match,
 * waiting for the marks of an earlier hit to give way. */
async function searchAndGo(phrase: string, found: string): Promise<void> {
  const input = panel().getByRole("searchbox", { name: "Search PDF" });
  const before = JSON.stringify(await marks());
  await input.fill(phrase);
  await expect.poll(status).toBe(found);
  await input.press("Enter");
  await expect.poll(async () => {
    const now = await marks();
    return now.length > 0 && JSON.stringify(now) !== before;
  }).toBe(true);
}

describe("search marks", () => {
  it("clears the mark of a hit when another file is opened in place of its document", async () => {
    await openApp();
    await openFile(files.words, 3);
    await button("Search").click();
    await expect.poll(indexStatus, indexing).toBe("3 pages indexed");
    await searchAndGo("bravo", "1 match");
    expectOver((await marks())[0], await spanBox(1, "Bravo"));

    // The Search button closes the panel and keeps the hit marked.
    await button("Search").click();
    await expect.poll(() => panel().count()).toBe(0);
    expect(await marks()).toHaveLength(1);

    await openFile(files.dotted, 1);
    await spanBox(1, "Ankara");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await marks()).toEqual([]);
  });

  it("marks matches after letters whose lower case is longer, and such letters in the query", async () => {
    await openApp();
    await openFile(files.dotted, 1);
    await button("Search").click();
    await expect.poll(indexStatus, indexing).toBe("1 pages indexed");

    await searchAndGo("KONYA", "1 match");
    let shown = await marks();
    expect(shown).toHaveLength(1);
    expectOver(shown[0], await spanBox(1, "Konya"));

    await searchAndGo("İZMIT", "1 match");
    shown = await marks();
    expect(shown).toHaveLength(1);
    expectOver(shown[0], await spanBox(1, "İzmit"));
    expect(await panel().locator("[data-match]").first().textContent()).toContain("Bursa İzmit Konya");

    // Across two words, both starting with the letter.
    await searchAndGo("i̇stanbul İZMIR", "1 match");
    shown = (await marks()).sort((a, b) => a.x - b.x);
    expect(shown).toHaveLength(2);
    expectOver(shown[0], await spanBox(1, "İSTANBUL"));
    expectOver(shown[1], await spanBox(1, "İzmir"));
  });

  it.skipIf(!turnedLabels)("marks text turned by its own matrix over the text, along its column", async () => {
    await openApp();
    await openFile(turnedLabels!, 1);
    await button("Search").click();
    await expect.poll(indexStatus, indexing).toBe("1 pages indexed");
    await searchAndGo("radio button 1", "1 match");
    const [label, number] = (await marks()).sort((a, b) => a.y - b.y);
    expect(label.height).toBeGreaterThan(label.width * 3);
    const labels = await Promise.all(
      (await span(1, "radio button").all()).map(async (each) => (await each.boundingBox())!),
    );
    const best = labels.reduce((a, b) => (overlap(label, a) >= overlap(label, b) ? a : b));
    expectOver(label, best);
    // The first of the three labels: the one beside the number 1.
    expect(best.x).toBe(Math.max(...labels.map((box) => box.x)));
    expectOver(number, await spanBox(1, "1"));
  });
});

describe.skipIf(!paper)("searching", () => {

  it("finds a phrase across two text items, steps through the matches and marks the hit in view", async () => {
    await openApp();
    await openFile(paper!, 14);
    await page.keyboard.press("Control+F");
    await expect.poll(() => panel().count()).toBe(1);
    await expect.poll(indexStatus, indexing).toBe("14 pages indexed");
    const input = panel().getByRole("searchbox", { name: "Search PDF" });
    await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
    await input.fill("  for   Dynamic LANGUAGES ");
    await expect.poll(status).toBe("4 matches");
    expect(await panel().locator("[data-match] span:first-child").allTextContents()).toEqual([
      "Page 1",
      "Page 1",
      "Page 12",
      "Page 13",
    ]);
    const ids = await panel().locator("[data-match]").evaluateAll((els) => els.map((el) => el.getAttribute("data-match")));

    // Enter goes to the first match: the title, "for Dynamic" ending one text
    // item and "Languages" making the next one, on the line below.
    await input.press("Enter");
    await expect.poll(activeMatch).toBe(ids[0]);
    await expect.poll(() => marks().then((m) => m.length)).toBe(2);
    const [upper, lower] = (await marks()).sort((a, b) => a.y - b.y);
    const title = await spanBox(1, "Trace-based Just-in-Time Type Specialization for Dynamic");
    const languages = await spanBox(1, "Languages");
    expect(upper.page).toBe(1);
    expect(Math.abs(upper.x + upper.width - (title.x + title.width))).toBeLessThan(4);
    expect(upper.width).toBeLessThan(title.width * 0.3);
    expect(overlap(upper, title)).toBeGreaterThan(0.8);
    expectOver(lower, languages);
    expect(await page.locator("[data-search-frame]").getAttribute("class")).toContain("sm-search-hit-pulse");

    // Stepping on reaches the later pages and scrolls each hit 32 % down the view.
    for (const [step, position] of [[1, 1], [2, 12], [3, 13]] as const) {
      await input.press("Enter");
      await expect.poll(activeMatch).toBe(ids[step]);
      await expect.poll(() => marks().then((m) => m.map((mark) => mark.page))).toEqual(
        expect.arrayContaining([position]),
      );
      const root = (await page.locator("[data-pdf-scroll-root]").boundingBox())!;
      await expect.poll(async () => {
        const shown = (await marks()).filter((m) => m.page === position);
        const middle = (Math.min(...shown.map((m) => m.y)) + Math.max(...shown.map((m) => m.y + m.height))) / 2;
        return (middle - root.y) / root.height;
      }).toBeCloseTo(0.32, 1);
    }

    // Enter on the last match wraps to the first, Shift+Enter back to the last.
    await input.press("Enter");
    await expect.poll(activeMatch).toBe(ids[0]);
    await expect.poll(() => marks().then((m) => m.map((mark) => mark.page))).toEqual([1, 1]);
    await input.press("Shift+Enter");
    await expect.poll(activeMatch).toBe(ids[3]);

    // Closing the panel clears the hit.
    await page.keyboard.press("Escape");
    await expect.poll(() => panel().count()).toBe(0);
    await expect.poll(() => marks().then((m) => m.length)).toBe(0);
  });

  it("shows the matches of the pages indexed so far while a long document is indexed", async (ctx) => {
    const long = writeRepeatedPaper(dir, 40);
    if (!long) return ctx.skip();
    await openApp();
    await openFile(long, 560);
    await button("Search").click();
    await expect.poll(indexStatus).toMatch(/^Indexing \d+\/560/);
    const input = panel().getByRole("searchbox", { name: "Search PDF" });

    await input.fill("no such phrase anywhere");
    await expect.poll(() => panel().getByText("Still indexing — matches appear as pages finish").isVisible()).toBe(true);
    expect(await status()).toBe("No matches");
    expect(await indexStatus()).toMatch(/^Indexing /);

    // Each copy of the paper has the phrase four times.
    await input.fill("for dynamic languages");
    const stillIndexing = panel().getByText("Still indexing — matches appear as pages finish");
    const shownWhileIndexing = async () => {
      const [text, index, more] = [await status(), await indexStatus(), await stillIndexing.isVisible()];
      const count = /^(\d+) match/.exec(text ?? "");
      return count && more && index?.startsWith("Indexing ") ? Number(count[1]) : 0;
    };
    await expect.poll(shownWhileIndexing).toBeGreaterThan(0);
    const early = await shownWhileIndexing();
    await expect.poll(async () => {
      const now = await shownWhileIndexing();
      return now > early || (await indexStatus()) === "560 pages indexed";
    }).toBe(true);
    await expect.poll(indexStatus, { timeout: 90_000 }).toBe("560 pages indexed");
    await expect.poll(status).toBe("Showing 150 of 160");
    expect(await stillIndexing.count()).toBe(0);
  }, 150_000);

  it("says so when nothing matches", async () => {
    await openApp();
    await openFile(paper!, 14);
    await button("Search").click();
    await expect.poll(indexStatus, indexing).toBe("14 pages indexed");
    await panel().getByRole("searchbox").fill("no such phrase anywhere");
    await expect.poll(status).toBe("No matches");
    expect(await panel().getByText("No pages contain that phrase").isVisible()).toBe(true);
    expect(await panel().getByTitle("Next match (Enter)").isDisabled()).toBe(true);
  });
});
