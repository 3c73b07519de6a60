// The page shell's flows in Chromium against the command harness: opening
// and adding files, organising pages, the image tool and the export.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type Browser } from "./browser";
import { fixtureDir, readExportedPages, writeEncryptedPdf, writePdf } from "./fixtures";
import { harnessMissing, startHarness, type Harness } from "./harness";

const pdfFilter = { name: "PDF Files", extensions: ["pdf"] };
// A 1 × 1 PNG image.
const tinyPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

let harness: Harness;
let browser: Browser;
let dir: string;
const files: Record<string, string> = {};
let page: Page;
let pageErrors: string[];

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  dir = fixtureDir();
  files.one = writePdf(dir, "one.PDF", 3, 100);
  files.a = writePdf(dir, "a.pdf", 2, 200);
  files.b = writePdf(dir, "b.pdf", 2, 300);
  files.c = writePdf(dir, "c.pdf", 1, 400);
  files.five = writePdf(dir, "five.pdf", 5, 500);
  files.locked = writeEncryptedPdf(dir, "locked.pdf");
  files.broken = join(dir, "broken.pdf");
  writeFileSync(files.broken, "this is not a PDF file\n");
  files.png = join(dir, "dot.png");
  writeFileSync(files.png, tinyPng);
  files.notImage = join(dir, "fake.png");
  writeFileSync(files.notImage, "not an image");
  harness = await startHarness();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await harness?.stop();
});

async function openApp(): Promise<Page> {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(harness.url);
  await page.getByRole("button", { name: "Open PDF" }).waitFor();
  return page;
}

afterEach(async () => {
  await page?.close();
  expect(pageErrors).toEqual([]);
});

const button = (name: string) => page.getByRole("button", { name, exact: true });
const pressed = (name: string) => button(name).getAttribute("aria-pressed");
const thumb = (position: number) => page.locator(`[data-thumb-page="${position}"] button`);
const railIds = () =>
  page.$$eval("[data-thumb-page]", (slots) => slots.map((slot) => slot.getAttribute("data-page-id")));
const alertText = () => page.getByRole("alert").textContent();
const caption = () => page.locator("aside span.uppercase").first().textContent();
const insertBars = () => page.getByRole("button", { name: /^Insert \d* ?here$/ });

async function openFiles(buttonName: "Open PDF" | "Add PDF", paths: string[], expectedIds: string[]) {
  await harness.queueDialogs({ open: [paths] });
  await button(buttonName).click();
  await expect.poll(railIds).toEqual(expectedIds);
  await expect.poll(() => button("Open PDF").isEnabled()).toBe(true);
}

const ids = (source: number, count: number) => Array.from({ length: count }, (_, i) => `src-${source}-p${i + 1}`);
/** The pages of five.pdf opened first, by letter: A is src-1-p1 … E is src-1-p5. */
const letters = (text: string) => [...text].map((l) => `src-1-p${l.charCodeAt(0) - 64}`);

async function pressThreeTimesInOneFrame(key: string) {
  await page.evaluate((k) => {
    for (let i = 0; i < 3; i += 1) window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
  }, key);
}

async function pictureIsLandscape(position: number): Promise<boolean> {
  const box = await page.locator(`[data-thumb-page="${position}"] button span span`).first().boundingBox();
  return box!.width > box!.height;
}

describe("opening files", () => {
  it("starts without a document: skeleton rail, tools disabled, Ctrl+F left alone", async () => {
    await openApp();
    expect(await page.getByText("No PDF open").isVisible()).toBe(true);
    expect(await page.locator("aside").getByText(/^[1-4]$/).count()).toBe(4);
    for (const name of ["Text", "Highlight", "Redact", "Sign", "Image", "Search", "Highlights", "Export", "Organize"]) {
      expect(await button(name).isDisabled(), name).toBe(true);
    }
    expect(await button("Select").isEnabled()).toBe(true);
    expect(await button("Add PDF").isEnabled()).toBe(true);
    await page.keyboard.press("Control+F");
    expect(await pressed("Search")).toBe("false");
  });

  it("opens one file in select mode under its own name", async () => {
    await openApp();
    await openFiles("Open PDF", [files.one], ids(1, 3));
    expect(await page.getByTitle("one.PDF", { exact: true }).textContent()).toBe("one.PDF");
    expect(await pressed("Select")).toBe("true");
    expect(await pressed("Organize")).toBe("false");
    expect(await caption()).toBe("Pages(3)");
    await expect.poll(() => page.locator("[data-page]").count()).toBe(3);
    const calls = await harness.dialogCalls();
    expect(calls.at(-1)).toEqual({ command: "plugin:dialog|open", args: { options: { multiple: true, filters: [pdfFilter] } } });
    await page.keyboard.press("Control+F");
    expect(await pressed("Search")).toBe("true");
  });

  it("opens three files as a set in organise mode and suggests the set's name", async () => {
    await openApp();
    await openFiles("Open PDF", [files.a, files.b, files.c], [...ids(1, 2), ...ids(2, 2), ...ids(3, 1)]);
    expect(await page.getByTitle("3 documents.pdf").isVisible()).toBe(true);
    expect(await pressed("Organize")).toBe("true");
    expect(await page.getByText("Select · Up/Down · Rotate · Cut · Insert · Esc discards").isVisible()).toBe(true);
    await harness.queueDialogs({ save: [null] });
    await button("Export").click();
    await expect.poll(async () => (await harness.dialogCalls()).at(-1)?.command).toBe("plugin:dialog|save");
    expect((await harness.dialogCalls()).at(-1)?.args.options).toEqual({
      defaultPath: "3 documents-edited.pdf",
      filters: [pdfFilter],
    });
    await expect.poll(() => button("Export").isEnabled()).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it("adds files after the open ones, and names even a single added file as a set", async () => {
    await openApp();
    await openFiles("Add PDF", [files.c], ids(1, 1));
    expect(await page.getByTitle("1 documents.pdf").isVisible()).toBe(true);
    expect(await pressed("Organize")).toBe("true");

    await openFiles("Open PDF", [files.one], ids(2, 3));
    expect(await pressed("Select")).toBe("true");
    await openFiles("Add PDF", [files.a], [...ids(2, 3), ...ids(3, 2)]);
    expect(await page.getByTitle("2 documents.pdf").isVisible()).toBe(true);
    expect(await pressed("Organize")).toBe("true");
  });

  it("adds nothing when the second chosen file cannot be read, and shows the core's text", async () => {
    await openApp();
    await openFiles("Open PDF", [files.a], ids(1, 2));
    await harness.queueDialogs({ open: [[files.c, files.broken]] });
    const failed = page.waitForResponse((r) => r.url().endsWith("/ipc/read_pdf_file") && r.status() !== 200);
    await button("Add PDF").click();
    const expected = JSON.parse(await (await failed).text()) as string;
    expect(expected).not.toBe("");
    await expect.poll(alertText).toBe(expected);
    expect(await page.getByRole("alert").getAttribute("class")).toContain("text-red-600");
    expect(await railIds()).toEqual(ids(1, 2));
    expect(await page.getByTitle("a.pdf", { exact: true }).isVisible()).toBe(true);
    expect(await pressed("Select")).toBe("true");
    expect(await button("Add PDF").isEnabled()).toBe(true);
    await openFiles("Add PDF", [files.c], [...ids(1, 2), ...ids(2, 1)]);
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  it("keeps the open document when pdf.js cannot open the new one", async () => {
    await openApp();
    await openFiles("Open PDF", [files.a], ids(1, 2));
    await harness.queueDialogs({ open: [files.locked] });
    await button("Open PDF").click();
    await expect.poll(alertText).toBe("No password given");
    expect(await railIds()).toEqual(ids(1, 2));
    expect(await page.getByTitle("a.pdf", { exact: true }).isVisible()).toBe(true);
    expect(await page.locator("[data-page]").count()).toBe(2);
  });

  it("changes nothing when the dialogs are cancelled", async () => {
    await openApp();
    await harness.queueDialogs({ open: [null] });
    await button("Open PDF").click();
    await expect.poll(() => harness.dialogCalls().then((c) => c.length)).toBeGreaterThan(0);
    await expect.poll(() => button("Open PDF").isEnabled()).toBe(true);
    expect(await page.getByText("No PDF open").isVisible()).toBe(true);

    await openFiles("Open PDF", [files.one], ids(1, 3));
    const before = (await harness.dialogCalls()).length;
    await harness.queueDialogs({ save: [null] });
    await button("Export").click();
    await expect.poll(() => harness.dialogCalls().then((c) => c.length)).toBe(before + 1);
    await expect.poll(() => button("Export").textContent()).toBe("Export");
    expect(await button("Export").isEnabled()).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(0);
  });
});

describe("organising pages", () => {
  async function openFiveInOrganiseMode() {
    await openApp();
    await openFiles("Open PDF", [files.five], letters("ABCDE"));
    await button("Organize").click();
    expect(await pressed("Organize")).toBe("true");
  }

  it("moves the selection with the buttons and the arrow keys, several key presses in one frame as one move", async () => {
    await openFiveInOrganiseMode();
    await thumb(5).click();
    expect(await button("↓ Down").isDisabled()).toBe(true);
    await pressThreeTimesInOneFrame("ArrowUp");
    await expect.poll(railIds).toEqual(letters("AEBCD"));

    await page.keyboard.press("ArrowDown");
    await expect.poll(railIds).toEqual(letters("ABECD"));

    await thumb(1).click();
    expect(await button("↑ Up").isDisabled()).toBe(true);
    await thumb(4).click({ modifiers: ["Control"] });
    expect(await page.getByText("2 selected — Up/Down · Rotate · Cut").isVisible()).toBe(true);
    await button("↓ Down").click();
    await expect.poll(railIds).toEqual(letters("BEDAC"));
    expect(await button("↓ Down").isDisabled()).toBe(true);
    await button("↑ Up").click();
    await expect.poll(railIds).toEqual(letters("BEACD"));
  });

  it("rotates the selected pages with the button and the R key", async () => {
    await openFiveInOrganiseMode();
    await thumb(2).click();
    await button("Rotate 90°").click();
    await expect.poll(() => pictureIsLandscape(2)).toBe(true);
    expect(await pictureIsLandscape(1)).toBe(false);
    await page.keyboard.press("r");
    await expect.poll(() => pictureIsLandscape(2)).toBe(false);
    await page.keyboard.press("Shift+R");
    await expect.poll(() => pictureIsLandscape(2)).toBe(true);
  });

  it("cuts, inserts, replaces the clipboard with a second cut, and restores every page", async () => {
    await openFiveInOrganiseMode();
    await thumb(2).click();
    await thumb(3).click({ modifiers: ["Shift"] });
    await button("Cut 2 pages").click();
    await expect.poll(railIds).toEqual(letters("ADE"));
    expect(await page.getByText("2 cut — Insert here, or Esc to discard").isVisible()).toBe(true);
    expect(await caption()).toBe("Pages(3)");
    expect(await insertBars().count()).toBe(4);
    expect(await button("Discard 2 cut pages").isVisible()).toBe(true);

    await insertBars().last().click();
    await expect.poll(railIds).toEqual(letters("ADEBC"));
    expect(await page.getByText("2 selected — Up/Down · Rotate · Cut").isVisible()).toBe(true);

    await page.keyboard.press("Control+X");
    await expect.poll(railIds).toEqual(letters("ADE"));
    await page.keyboard.press("Control+A");
    await expect.poll(() => button("Cut 3 pages").isVisible()).toBe(true);
    await page.keyboard.press("Delete");
    await expect.poll(railIds).toEqual([]);
    expect(await page.getByText("All pages cut — insert to restore, or discard").isVisible()).toBe(true);
    expect(await button("Export").isEnabled()).toBe(true);
    const calls = (await harness.dialogCalls()).length;
    await button("Export").click();
    await button("Insert 3 here").click();
    await expect.poll(railIds).toEqual(letters("ADE"));
    expect((await harness.dialogCalls()).length).toBe(calls);
    expect(await page.getByText("3 selected — Up/Down · Rotate · Cut").isVisible()).toBe(true);
  });

  it("discards cut pages with the button, with Esc and by leaving organise mode", async () => {
    await openFiveInOrganiseMode();
    await thumb(1).click();
    await button("Cut 1 page").click();
    await button("Discard 1 cut page").click();
    await expect.poll(() => insertBars().count()).toBe(0);
    expect(await railIds()).toEqual(letters("BCDE"));

    await thumb(1).click();
    await page.keyboard.press("Control+x");
    await expect.poll(railIds).toEqual(letters("CDE"));
    await page.keyboard.press("Escape");
    await expect.poll(() => insertBars().count()).toBe(0);

    await thumb(3).click();
    await page.keyboard.press("Backspace");
    await expect.poll(railIds).toEqual(letters("CD"));
    await button("Select").click();
    await button("Organize").click();
    expect(await page.getByText("Select · Up/Down · Rotate · Cut · Insert · Esc discards").isVisible()).toBe(true);
    expect(await insertBars().count()).toBe(0);
    expect(await railIds()).toEqual(letters("CD"));
  });

  it("selects ranges and toggles pages with Shift and Ctrl clicks", async () => {
    await openFiveInOrganiseMode();
    await thumb(2).click();
    await thumb(4).click({ modifiers: ["Shift"] });
    expect(await button("Cut 3 pages").isVisible()).toBe(true);
    await thumb(3).click({ modifiers: ["Control"] });
    expect(await button("Cut 2 pages").isVisible()).toBe(true);
    await thumb(3).click({ modifiers: ["Control"] });
    await thumb(3).click({ modifiers: ["Control"] });
    await thumb(5).click({ modifiers: ["Shift"] });
    expect(await button("Cut 3 pages").isVisible()).toBe(true);
    await thumb(1).click();
    await thumb(1).click();
    expect(await page.getByText("Select · Up/Down · Rotate · Cut · Insert · Esc discards").isVisible()).toBe(true);
  });
});

describe("image tool", () => {
  it("enters the image mode only with a readable image and shows the core's text otherwise", async () => {
    await openApp();
    await openFiles("Open PDF", [files.a], ids(1, 2));
    await harness.queueDialogs({ open: [null] });
    await button("Image").click();
    await expect.poll(() => harness.dialogCalls().then((c) => c.at(-1)?.args.options)).toEqual({
      multiple: false,
      filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }],
    });
    expect(await pressed("Select")).toBe("true");

    await harness.queueDialogs({ open: [files.notImage] });
    const failed = page.waitForResponse((r) => r.url().endsWith("/ipc/read_image_file"));
    await button("Image").click();
    const expected = JSON.parse(await (await failed).text()) as string;
    await expect.poll(alertText).toBe(expected);
    expect(await pressed("Select")).toBe("true");

    await harness.queueDialogs({ open: [[files.png]] });
    await button("Image").click();
    await expect.poll(() => pressed("Image")).toBe("true");
    expect(await page.getByText("Click or drag on a page to place · baked on export").isVisible()).toBe(true);
    expect(await button("Change image…").isVisible()).toBe(true);
    await button("Image").click();
    expect(await pressed("Select")).toBe("true");
  });
});

describe("export", () => {
  it("shows the core's text when the export fails, after suggesting the document's name", async () => {
    await openApp();
    await openFiles("Open PDF", [files.one], ids(1, 3));
    const target = join(dir, "no-such-folder", "out.pdf");
    await harness.queueDialogs({ save: [target] });
    const request = page.waitForRequest((r) => r.url().endsWith("/ipc/export_document"));
    const answer = page.waitForResponse((r) => r.url().endsWith("/ipc/export_document"));
    await button("Export").click();
    expect(JSON.parse((await request).postData()!)).toEqual({
      sources: [{ id: "src-1", path: files.one }],
      pages: [1, 2, 3].map((n) => ({ sourceId: "src-1", sourcePage: n, rotate: 0 })),
      edits: { forms: [], textBoxes: [], highlights: [], redactions: [], signatures: [], images: [] },
      outputPath: target,
    });
    const response = await answer;
    expect(response.status()).not.toBe(200);
    await expect.poll(alertText).toBe(JSON.parse(await response.text()));
    expect((await harness.dialogCalls()).at(-1)).toEqual({
      command: "plugin:dialog|save",
      args: { options: { defaultPath: "one-edited.pdf", filters: [pdfFilter] } },
    });
    await expect.poll(() => button("Export").textContent()).toBe("Export");
  });

  it("writes the pages in the order and with the rotations shown", async () => {
    await openApp();
    await openFiles("Open PDF", [files.a], ids(1, 2));
    await openFiles("Add PDF", [files.b], [...ids(1, 2), ...ids(2, 2)]);
    await thumb(4).click();
    await pressThreeTimesInOneFrame("ArrowUp");
    await button("Rotate 90°").click();
    await thumb(3).click();
    await page.keyboard.press("r");
    await page.keyboard.press("r");
    await thumb(4).click();
    await page.keyboard.press("Delete");
    await expect.poll(railIds).toEqual(["src-2-p2", "src-1-p1", "src-1-p2"]);

    const target = join(dir, "exported.pdf");
    await harness.queueDialogs({ save: [target] });
    await button("Export").click();
    await expect.poll(() => page.getByText(`Saved: ${target}`).isVisible()).toBe(true);
    expect((await harness.dialogCalls()).at(-1)?.args.options?.defaultPath).toBe("2 documents-edited.pdf");
    expect(readExportedPages(target)).toEqual([
      { width: 302, rotate: 90 },
      { width: 201, rotate: 0 },
      { width: 202, rotate: 180 },
    ]);

    await openFiles("Open PDF", [files.c], ids(3, 1));
    expect(await page.getByText(`Saved: ${target}`).isVisible()).toBe(true);
  });
});
