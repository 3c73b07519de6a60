// Pages of other sizes than page 1's in Chromium against the command
// harness: each is drawn in its own proportions inside its slot, its layers
// lie over its picture, and an edit placed on it lands there in the export.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { makeTestPdf, type TestPage } from "../src/testing/testPdf";
import { launchBrowser, type Browser } from "./browser";
import { isBlack, isWhite, pageText, renderPage, shareOf } from "./editFixtures";
import { fixtureDir } from "./fixtures";
import { harnessMissing, startHarness, type Harness } from "./harness";

let harness: Harness;
let browser: Browser;
let dir: string;
let file: string;
let page: Page;
let pageErrors: string[];

/** A square of this side (PDF units) sits 60 units from each page's lower
 * left corner; a text field and a word lie on each page at known places. */
const square = 120;
const sizes = [
  { name: "letter", width: 612, height: 792 },
  { name: "landscape", width: 792, height: 612 },
  { name: "a4", width: 595.28, height: 841.89 },
];
const word = { x: 300, y: 420, size: 20 };
const field = { x0: 60, y0: 300, x1: 260, y1: 324 };

function mixedPages(): TestPage[] {
  return sizes.map(({ name, width, height }) => ({
    width,
    height,
    fills: [{ x: 60, y: 60, width: square, height: square }],
    texts: [{ ...word, text: name === "landscape" ? "MIDDLE" : name.toUpperCase() }],
    annots: [
      `<< /Type /Annot /Subtype /Widget /FT /Tx /T (${name}) /F 4 ` +
        `/Rect [${field.x0} ${field.y0} ${field.x1} ${field.y1}] /DA (/Helv 12 Tf 0 g) >>`,
    ],
  }));
}

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  dir = fixtureDir();
  file = join(dir, "mixed-sizes.pdf");
  writeFileSync(file, makeTestPdf(mixedPages()));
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

async function openMixed() {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.goto(harness.url);
  await harness.queueDialogs({ open: [[file]] });
  await button("Open PDF").click();
  await expect.poll(() => page.locator("aside span.uppercase").first().textContent()).toBe("Pages(3)");
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface Shown {
  slot: Box;
  stack: Box;
  canvas: Box;
  canvasPixels: { width: number; height: number };
  textLayer: Box;
  formLayer: Box;
  field: Box;
  word: Box;
  /** The dark square on the page picture, in CSS pixels. */
  square: Box;
}

/** Where page n's slot, page box, picture, layers, field, word and square
 * are on the screen, once its picture and layers are in. */
async function shownPage(n: number): Promise<Shown> {
  const at = `[data-page="${n}"]`;
  await page.locator(`[data-thumb-page="${n}"] button`).click();
  await expect.poll(() => page.locator(`${at} canvas.opacity-100`).count()).toBe(1);
  await expect.poll(() => page.locator(`${at} .textLayer span`).count()).toBeGreaterThan(0);
  await expect.poll(() => page.locator(`${at} .annotationLayer input`).count()).toBe(1);
  return page.evaluate((selector) => {
    const rect = (element: Element | null) => {
      const r = element!.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    };
    const view = document.querySelector(selector)!;
    const stack = view.querySelector(".sm-page-stack")!;
    const canvas = view.querySelector("canvas")!;
    const canvasBox = rect(canvas);
    const pixels = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    // The square is the only dark area in the lower left quarter.
    for (let y = Math.floor(canvas.height / 2); y < canvas.height; y += 1) {
      for (let x = 0; x < canvas.width / 2; x += 1) {
        const i = (y * canvas.width + x) * 4;
        if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 150) continue;
        x0 = Math.min(x0, x);
        y0 = Math.min(y0, y);
        x1 = Math.max(x1, x + 1);
        y1 = Math.max(y1, y + 1);
      }
    }
    const sx = canvasBox.width / canvas.width;
    const sy = canvasBox.height / canvas.height;
    return {
      slot: rect(stack.parentElement),
      stack: rect(stack),
      canvas: canvasBox,
      canvasPixels: { width: canvas.width, height: canvas.height },
      textLayer: rect(view.querySelector(".textLayer")),
      formLayer: rect(view.querySelector(".annotationLayer")),
      field: rect(view.querySelector(".annotationLayer input")),
      word: rect(view.querySelector(".textLayer span")),
      square: {
        left: canvasBox.left + x0 * sx,
        top: canvasBox.top + y0 * sy,
        width: (x1 - x0) * sx,
        height: (y1 - y0) * sy,
      },
    };
  }, at);
}

function expectSameBox(actual: Box, expected: Box, slack = 1.5) {
  for (const key of ["left", "top", "width", "height"] as const) {
    expect(Math.abs(actual[key] - expected[key]), key).toBeLessThan(slack);
  }
}

/** A box at PDF coordinates of a page, on the screen over the page box. */
function onScreen(stack: Box, size: { width: number; height: number }, x0: number, y0: number, x1: number, y1: number): Box {
  const scale = stack.width / size.width;
  return {
    left: stack.left + x0 * scale,
    top: stack.top + (size.height - y1) * scale,
    width: (x1 - x0) * scale,
    height: (y1 - y0) * scale,
  };
}

describe("pages of other sizes than page 1", () => {
  it("draws each page in its own proportions, centred in its slot, with its layers over its picture", async () => {
    await openMixed();
    for (const [index, size] of sizes.entries()) {
      const shown = await shownPage(index + 1);
      const aspect = size.width / size.height;
      const { slot, stack } = shown;
      const offAspect = (box: { width: number; height: number }) => Math.abs(box.width / box.height / aspect - 1);
      expect(offAspect(stack), `page box of ${size.name}`).toBeLessThan(0.02);
      expect(offAspect(shown.canvasPixels), `picture of ${size.name}`).toBeLessThan(0.02);
      // The box fills its slot one way and is centred the other.
      expect(Math.max(stack.width / slot.width, stack.height / slot.height)).toBeCloseTo(1, 2);
      expect(stack.left - slot.left).toBeCloseTo(slot.left + slot.width - stack.left - stack.width, 0);
      expect(stack.top - slot.top).toBeCloseTo(slot.top + slot.height - stack.top - stack.height, 0);

      // Not stretched: the square is square, where the page puts it.
      expect(Math.abs(shown.square.width / shown.square.height - 1), `square on ${size.name}`).toBeLessThan(0.02);
      expectSameBox(shown.square, onScreen(shown.stack, size, 60, 60, 60 + square, 60 + square), 2);

      expectSameBox(shown.canvas, shown.stack);
      expectSameBox(shown.textLayer, shown.stack);
      expectSameBox(shown.formLayer, shown.stack);
      expectSameBox(shown.field, onScreen(shown.stack, size, field.x0, field.y0, field.x1, field.y1));
      const scale = shown.stack.width / size.width;
      expect(Math.abs(shown.word.left - (shown.stack.left + word.x * scale))).toBeLessThan(2);
      const baseline = shown.stack.top + (size.height - word.y) * scale;
      expect(shown.word.top).toBeLessThan(baseline);
      expect(shown.word.top + shown.word.height).toBeGreaterThan(baseline - word.size * scale * 0.5);
    }
  });

  it("exports a black-out dragged over the middle of the landscape page where it was drawn", async () => {
    await openMixed();
    const { stack } = await shownPage(2);
    await button("Redact").click();
    await expect.poll(() => page.locator('[data-page="2"] .sm-redactions').count()).toBe(1);
    // Over the word in the middle of the landscape page.
    const region = { x: 0.35, y: 0.25, w: 0.3, h: 0.15 };
    await page.mouse.move(stack.left + region.x * stack.width, stack.top + region.y * stack.height);
    await page.mouse.down();
    const end = { x: stack.left + (region.x + region.w) * stack.width, y: stack.top + (region.y + region.h) * stack.height };
    await page.mouse.move(end.x, end.y, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => page.locator("[data-redaction]").count()).toBe(1);

    const target = join(dir, "mixed-redacted.pdf");
    await harness.queueDialogs({ save: [target] });
    await button("Export").click();
    await expect.poll(() => page.getByText(`Saved: ${target}`).isVisible()).toBe(true);

    const raster = renderPage(target, 2, dir);
    expect(raster.width / raster.height).toBeCloseTo(792 / 612, 2);
    expect(shareOf(raster, region, isBlack)).toBeGreaterThan(0.97);
    for (const beside of [
      { ...region, x: region.x - 0.12, w: 0.1 },
      { ...region, x: region.x + region.w + 0.02, w: 0.1 },
      { ...region, y: region.y - 0.1, h: 0.08 },
      { ...region, y: region.y + region.h + 0.02, h: 0.08 },
    ]) {
      expect(shareOf(raster, beside, isWhite)).toBeGreaterThan(0.97);
    }
    expect(pageText(target, 2)).not.toContain("MIDDLE");
    expect(pageText(target, 1)).toContain("LETTER");
  });
});
