// The page edits in Chromium against the command harness: placing text
// boxes, redactions, signatures and images, moving and resizing them,
// undo and redo, and what the exported file shows of them.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type Browser } from "./browser";
import {
  isBlack,
  isBlue,
  isRed,
  isWhite,
  pageText,
  renderPage,
  shareOf,
  writeSolidPng,
  writeTextPdf,
  type Fractions,
} from "./editFixtures";
import { fixtureDir } from "./fixtures";
import { harnessMissing, startHarness, type Harness } from "./harness";

let harness: Harness;
let browser: Browser;
let dir: string;
let page: Page;
let pageErrors: string[];
const files: Record<string, string> = {};

// "SECRET" sits at 6 % to about 22 % of the page width, 48 % to 51 % of its
// height; "KEEP" lower down, at 73 % to 76 %.
const secretLine = { text: "SECRET", x: 36, y: 400 };
const keepLine = { text: "KEEP", x: 36, y: 200 };

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  dir = fixtureDir();
  files.text = writeTextPdf(join(dir, "letter.pdf"), [[secretLine, keepLine]]);
  files.two = writeTextPdf(join(dir, "two.pdf"), [[{ text: "FIRST", x: 36, y: 400 }], [{ text: "SECOND", x: 36, y: 400 }]]);
  files.blue = writeSolidPng(join(dir, "blue.png"), 40, 20, [0, 0, 255]);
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

const button = (name: string) => page.getByRole("button", { name, exact: true });
const textField = () => page.getByRole("textbox", { name: "Text box", exact: true });
const pressed = (name: string) => button(name).getAttribute("aria-pressed");
const pageBox = (n = 1) => page.locator(`[data-page="${n}"] .sm-page-stack`);
const count = (selector: string) => page.locator(selector).count();
const railIds = () =>
  page.$$eval("[data-thumb-page]", (slots) => slots.map((slot) => slot.getAttribute("data-page-id")));

async function openDocument(path: string) {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(harness.url);
  await harness.queueDialogs({ open: [[path]] });
  await button("Open PDF").click();
  await pageBox(1).waitFor();
  await expect.poll(() => button("Text").isEnabled()).toBe(true);
}

async function chooseTool(name: "Text" | "Redact" | "Sign" | "Select", layer?: string) {
  await button(name).click();
  await expect.poll(() => pressed(name)).toBe("true");
  if (layer) await expect.poll(() => count(`[data-page="1"] ${layer}`)).toBeGreaterThan(0);
}

async function chooseImage(path: string) {
  await harness.queueDialogs({ open: [path] });
  await button("Image").click();
  await expect.poll(() => pressed("Image")).toBe("true");
}

/** The screen point at page fractions fx, fy of page n. */
async function pointAt(fx: number, fy: number, n = 1) {
  const box = (await pageBox(n).boundingBox())!;
  return { x: box.x + fx * box.width, y: box.y + fy * box.height };
}

async function clickAt(fx: number, fy: number) {
  const p = await pointAt(fx, fy);
  await page.mouse.click(p.x, p.y);
}

async function drag(from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

/** Drags the middle of an element by dx, dy screen pixels. */
async function dragBy(selector: string, dx: number, dy: number) {
  const box = (await page.locator(selector).first().boundingBox())!;
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await drag(from, { x: from.x + dx, y: from.y + dy });
}

/** Where an element sits on page n, in fractions of the page box. */
function regionOf(selector: string, n = 1): Promise<Fractions> {
  return page.evaluate(
    ([sel, position]) => {
      const stack = document.querySelector(`[data-page="${position}"] .sm-page-stack`)!.getBoundingClientRect();
      const item = document.querySelector(sel as string)!.getBoundingClientRect();
      return {
        x: (item.left - stack.left) / stack.width,
        y: (item.top - stack.top) / stack.height,
        w: item.width / stack.width,
        h: item.height / stack.height,
      };
    },
    [selector, n] as const,
  );
}

async function pixelBox(selector: string) {
  const box = (await page.locator(selector).first().boundingBox())!;
  return { left: box.x, top: box.y, width: box.width, height: box.height };
}

async function exportTo(name: string) {
  const target = join(dir, name);
  await harness.queueDialogs({ save: [target] });
  const request = page.waitForRequest((r) => r.url().endsWith("/ipc/export_document"));
  await button("Export").click();
  const sent = JSON.parse((await request).postData()!);
  await expect.poll(() => page.getByText(`Saved: ${target}`).isVisible()).toBe(true);
  return { target, edits: sent.edits };
}

function expectRegion(actual: Fractions, expected: Fractions) {
  for (const key of ["x", "y", "w", "h"] as const) expect(Math.abs(actual[key] - expected[key]), key).toBeLessThan(0.003);
}

describe("placing edits", () => {
  it("places a text box, a redaction, a signature and an image, and exports each where it was shown", async () => {
    await openDocument(files.text);

    await chooseTool("Text", ".sm-text-boxes");
    await clickAt(0.5, 0.1);
    await expect.poll(() => count("[data-text-box]")).toBe(1);
    await textField().click();
    await page.keyboard.type("Hello\nWorld");
    await button("Text size L").click();
    await button("Red text").click();
    const field = textField();
    await expect.poll(() => field.evaluate((el) => getComputedStyle(el).fontSize)).toBe("22px");
    expect(await field.evaluate((el) => getComputedStyle(el).color)).toBe("rgb(220, 38, 38)");
    // Two lines at 22 px do not fit the 36 px of a click: the box grew.
    await expect.poll(async () => (await pixelBox("[data-text-box]")).height).toBeGreaterThan(56);

    await chooseTool("Redact", ".sm-redactions");
    await drag(await pointAt(0.04, 0.455), await pointAt(0.36, 0.52));
    await expect.poll(() => count("[data-redaction]")).toBe(1);

    await chooseTool("Sign", ".sm-signatures");
    await clickAt(0.1, 0.12);
    await expect.poll(() => count("[data-signature]")).toBe(1);
    const pad = await pixelBox("[data-signature]");
    expect([Math.round(pad.width), Math.round(pad.height)]).toEqual([200, 80]);
    await drag({ x: pad.left + 30, y: pad.top + 55 }, { x: pad.left + 170, y: pad.top + 25 });
    await drag({ x: pad.left + 30, y: pad.top + 25 }, { x: pad.left + 170, y: pad.top + 55 });
    await page.mouse.click(pad.left + 100, pad.top + 40);
    await expect.poll(() => count("[data-signature] path")).toBe(2);

    await chooseImage(files.blue);
    await clickAt(0.55, 0.55);
    await expect.poll(() => count("[data-page-image]")).toBe(1);
    const image = await pixelBox("[data-page-image]");
    expect([Math.round(image.width), Math.round(image.height)]).toEqual([220, 110]);

    const shown = {
      textBox: await regionOf("[data-text-box]"),
      redaction: await regionOf("[data-redaction]"),
      signature: await regionOf("[data-signature]"),
      image: await regionOf("[data-page-image]"),
    };
    const { target, edits } = await exportTo("placed.pdf");

    expect(edits.textBoxes).toHaveLength(1);
    expect(edits.textBoxes[0]).toMatchObject({ pageNumber: 1, text: "Hello\nWorld", fontSize: 22, color: "#dc2626", background: "white" });
    expectRegion(edits.textBoxes[0], shown.textBox);
    expectRegion(edits.redactions[0], shown.redaction);
    expectRegion(edits.signatures[0], shown.signature);
    expectRegion(edits.images[0], shown.image);
    expect(edits.signatures[0].strokes).toHaveLength(2);
    expect(edits.signatures[0].strokes.every((s: unknown[]) => s.length >= 2)).toBe(true);
    expect(edits.images[0]).toMatchObject({ mime: "image/png" });

    const raster = renderPage(target, 1, dir);
    expect(shareOf(raster, shown.redaction, isBlack)).toBeGreaterThan(0.97);
    expect(shareOf(raster, shown.image, isBlue)).toBeGreaterThan(0.97);
    expect(shareOf(raster, { ...shown.image, x: shown.image.x - 0.04, w: 0.03 }, isWhite)).toBeGreaterThan(0.97);
    expect(shareOf(raster, shown.signature, isBlack)).toBeGreaterThan(0.01);
    expect(shareOf(raster, { ...shown.signature, y: shown.signature.y + shown.signature.h }, isBlack)).toBe(0);
    expect(shareOf(raster, shown.textBox, isRed)).toBeGreaterThan(0.01);
    expect(shareOf(raster, { ...shown.textBox, y: shown.textBox.y + shown.textBox.h }, isRed)).toBe(0);

    const text = pageText(target, 1);
    expect(text).not.toContain("SECRET");
    expect(text).toContain("KEEP");
  });

  it("creates nothing for drafts below the thresholds, fits a small text box in the same step, and places the image at each click", async () => {
    await openDocument(files.text);
    await chooseTool("Redact", ".sm-redactions");
    const start = await pointAt(0.3, 0.3);
    await drag(start, { x: start.x + 20, y: start.y + 6 });
    await chooseTool("Sign", ".sm-signatures");
    await drag(start, { x: start.x + 100, y: start.y + 20 });
    await chooseTool("Text", ".sm-text-boxes");
    await drag(start, { x: start.x + 100, y: start.y + 5 });
    expect(await count("[data-redaction], [data-signature], [data-text-box]")).toBe(0);

    // A small drawn box grows to its content height; that fit is part of
    // the placing, which one undo takes back.
    await drag(start, { x: start.x + 30, y: start.y + 10 });
    await expect.poll(() => count("[data-text-box]")).toBe(1);
    await expect.poll(async () => (await pixelBox("[data-text-box]")).height).toBeGreaterThan(26);
    expect((await pixelBox("[data-text-box]")).width).toBeCloseTo(30, 0);
    await page.keyboard.press("Control+z");
    await expect.poll(() => count("[data-text-box]")).toBe(0);

    await chooseImage(files.blue);
    await clickAt(0.1, 0.1);
    await clickAt(0.5, 0.5);
    await expect.poll(() => count("[data-page-image]")).toBe(2);
  });
});

describe("changing edits", () => {
  it("moves and resizes with the handles, keeps an image's proportions, and undoes and redoes with the keys", async () => {
    await openDocument(files.text);
    await chooseImage(files.blue);
    await clickAt(0.2, 0.2);
    await expect.poll(() => count("[data-page-image] [data-resize]")).toBe(4);
    const placed = await pixelBox("[data-page-image]");

    await dragBy("[data-page-image] [data-move]", 50, 40);
    const moved = await pixelBox("[data-page-image]");
    expect(moved.left - placed.left).toBeCloseTo(50, 0);
    expect(moved.top - placed.top).toBeCloseTo(40, 0);

    await dragBy('[data-page-image] [data-resize="se"]', 80, 0);
    const resized = await pixelBox("[data-page-image]");
    expect(resized.width).toBeGreaterThan(moved.width + 70);
    expect(resized.width / resized.height).toBeCloseTo(2, 1);
    expect(resized.left).toBeCloseTo(moved.left, 0);

    // Far beyond the page's corner: the box stops at the edge at its aspect.
    const stack = (await pageBox(1).boundingBox())!;
    await dragBy('[data-page-image] [data-resize="se"]', 3000, 3000);
    const atEdge = await pixelBox("[data-page-image]");
    expect(atEdge.left + atEdge.width).toBeLessThanOrEqual(stack.x + stack.width + 1);
    expect(atEdge.top + atEdge.height).toBeLessThanOrEqual(stack.y + stack.height + 1);
    expect(atEdge.width / atEdge.height).toBeCloseTo(2, 1);

    await page.keyboard.press("Control+z");
    await expect.poll(() => pixelBox("[data-page-image]")).toEqual(resized);
    await page.keyboard.press("Control+z");
    await expect.poll(() => pixelBox("[data-page-image]")).toEqual(moved);
    await page.keyboard.press("Control+y");
    await expect.poll(() => pixelBox("[data-page-image]")).toEqual(resized);
    await page.keyboard.press("Control+Shift+Z");
    await expect.poll(() => pixelBox("[data-page-image]")).toEqual(atEdge);

    await page.keyboard.press("Delete");
    await expect.poll(() => count("[data-page-image]")).toBe(0);
    await page.keyboard.press("Control+z");
    await expect.poll(() => count("[data-page-image]")).toBe(1);
  });

  it("keeps text boxes and signatures at least 24 px, and carries a signature's strokes along", async () => {
    await openDocument(files.text);
    await chooseTool("Sign", ".sm-signatures");
    await clickAt(0.3, 0.3);
    const pad = await pixelBox("[data-signature]");
    await drag({ x: pad.left + 20, y: pad.top + 40 }, { x: pad.left + 180, y: pad.top + 40 });
    await expect.poll(() => count("[data-signature] path")).toBe(1);
    const stroke = await page.locator("[data-signature] path").getAttribute("d");

    await dragBy("[data-signature] [data-move]", 30, 60);
    await expect.poll(async () => (await pixelBox("[data-signature]")).top).toBeCloseTo(pad.top + 60, 0);
    expect(await page.locator("[data-signature] path").getAttribute("d")).toBe(stroke);

    await dragBy('[data-signature] [data-resize="se"]', -1000, -1000);
    const smallest = await pixelBox("[data-signature]");
    expect(smallest.width).toBeCloseTo(24, 0);
    expect(smallest.height).toBeCloseTo(24, 0);
    expect(await page.locator("[data-signature] path").getAttribute("d")).not.toBe(stroke);

    await chooseTool("Text", ".sm-text-boxes");
    await clickAt(0.6, 0.6);
    await dragBy('[data-text-box] [data-resize="nw"]', 1000, 1000);
    const box = await pixelBox("[data-text-box]");
    expect(box.width).toBeCloseTo(24, 0);
    expect(box.height).toBeCloseTo(24, 0);
  });

  it("undoes a typing run as one step, and leaves Ctrl+Z in the field to the field", async () => {
    await openDocument(files.text);
    await chooseTool("Text", ".sm-text-boxes");
    await clickAt(0.3, 0.3);
    const field = textField();
    await field.click();
    await page.keyboard.type("word");
    await chooseTool("Select");
    await page.keyboard.press("Control+z");
    await expect.poll(() => field.inputValue()).toBe("");
    expect(await count("[data-text-box]")).toBe(1);
    await page.keyboard.press("Control+z");
    await expect.poll(() => count("[data-text-box]")).toBe(0);
    await page.keyboard.press("Control+y");
    await page.keyboard.press("Control+y");
    await expect.poll(() => field.inputValue()).toBe("word");

    // In the field the key is the field's: the edit history stays, so one
    // undo outside still leaves the box.
    await field.click();
    await page.keyboard.press("Control+z");
    await chooseTool("Select");
    await page.keyboard.press("Control+z");
    await expect.poll(() => field.inputValue()).not.toBe("word");
    expect(await count("[data-text-box]")).toBe(1);
  });
});

describe("edits and the page list", () => {
  /** Turns page 1 a quarter turn in organise mode and waits until it is shown so. */
  async function turnFirstPage() {
    await button("Organize").click();
    await page.locator('[data-thumb-page="1"] button').click();
    await page.keyboard.press("r");
    await expect.poll(async () => {
      const box = (await pageBox(1).boundingBox())!;
      return box.width > box.height;
    }).toBe(true);
  }

  it("clears every edit and the history when pages are reordered before the export", async () => {
    await openDocument(files.two);
    await chooseTool("Redact", ".sm-redactions");
    await drag(await pointAt(0.04, 0.455), await pointAt(0.36, 0.52));
    await chooseTool("Text", ".sm-text-boxes");
    await clickAt(0.5, 0.1);
    await expect.poll(() => count("[data-redaction], [data-text-box]")).toBe(2);

    await button("Organize").click();
    await page.locator('[data-thumb-page="2"] button').click();
    await page.keyboard.press("ArrowUp");
    await expect.poll(railIds).toEqual(["src-1-p2", "src-1-p1"]);
    await expect.poll(() => count("[data-redaction], [data-text-box]")).toBe(0);
    await button("Select").click();
    await page.keyboard.press("Control+z");

    const { target, edits } = await exportTo("reordered.pdf");
    expect(edits).toEqual({ forms: [], textBoxes: [], highlights: [], redactions: [], signatures: [], images: [] });
    expect(pageText(target, 1)).toContain("SECOND");
    expect(pageText(target, 2)).toContain("FIRST");
    expect(await count("[data-redaction], [data-text-box]")).toBe(0);
  });

  it("turns a page's edits with the page when it is rotated", async () => {
    await openDocument(files.two);
    await chooseTool("Redact", ".sm-redactions");
    await drag(await pointAt(0.1, 0.2), await pointAt(0.5, 0.3));
    const before = await regionOf("[data-redaction]");

    await turnFirstPage();
    const after = await regionOf("[data-redaction]");
    expectRegion(after, { x: 1 - before.y - before.h, y: before.x, w: before.h, h: before.w });
  });

  it("exports a text box placed on a page turned in organise mode where it was placed, upright", async () => {
    await openDocument(files.two);
    await turnFirstPage();
    await button("Select").click();

    await chooseTool("Text", ".sm-text-boxes");
    await clickAt(0.1, 0.15);
    await expect.poll(() => count("[data-text-box]")).toBe(1);
    await textField().click();
    await page.keyboard.type("Turned");
    await button("Red text").click();
    const shown = await regionOf("[data-text-box]");
    const { target, edits } = await exportTo("turned-text.pdf");
    expectRegion(edits.textBoxes[0], shown);

    const raster = renderPage(target, 1, dir);
    expect(raster.width).toBeGreaterThan(raster.height);
    expect(shareOf(raster, shown, isRed)).toBeGreaterThan(0.01);
    expect(shareOf(raster, { ...shown, y: shown.y + shown.h }, isRed)).toBe(0);
    expect(shareOf(raster, { ...shown, x: shown.x + shown.w, w: 0.2 }, isRed)).toBe(0);
    expect(pageText(target, 1)).toContain("Turned");
  });
});
