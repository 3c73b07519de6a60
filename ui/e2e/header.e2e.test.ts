// The header in Chromium at window widths from the default down to narrow
// ones: every control can be reached, a long error shows whole and the
// document name keeps its width.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type Browser } from "./browser";
import { fixtureDir, writePdf } from "./fixtures";
import { harnessMissing, startHarness, type Harness } from "./harness";

let harness: Harness;
let browser: Browser;
let page: Page;
let pageErrors: string[];
let documentPath: string;
let folderPath: string;
const documentName = "Quarterly-report-of-the-northern-region-2026-final-version.pdf";

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  const dir = fixtureDir();
  documentPath = writePdf(dir, documentName, 3, 500);
  // A folder named like a PDF: opening it fails with "Not a file: " and its
  // long path, which wraps to four lines or more.
  folderPath = join(
    dir,
    "an-archive-folder-with-a-rather-long-name",
    "kept-for-the-yearly-review-of-the-accounts",
    "and-one-more-level-below-it",
    "for-the-papers-of-the-year",
    "where-the-scanned-statements-are-kept",
    "by-the-office-of-the-treasurer",
    "pipe.pdf",
  );
  mkdirSync(folderPath, { recursive: true });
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

/** Opens the app at a window width and, through clicks on the Open button,
 * the document and then the folder that fails. */
async function openWithError(width: number): Promise<void> {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width, height: 700 });
  await page.goto(harness.url);
  await button("Open PDF").waitFor();
  await harness.queueDialogs({ open: [[documentPath]] });
  await button("Open PDF").click();
  await expect.poll(() => page.locator("[data-page]").count()).toBe(3);
  await expect.poll(() => button("Open PDF").isEnabled()).toBe(true);
  await harness.queueDialogs({ open: [[folderPath]] });
  await button("Open PDF").click();
  await expect.poll(() => page.getByRole("alert").count()).toBe(1);
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Each header control with whether the element under its centre is the
 * control (or inside it), and its centre lies in the window. */
function controlsUnderTheirCentres(): Promise<{ name: string; reached: boolean; inside: boolean }[]> {
  return page.$$eval("header button", (buttons) =>
    buttons.map((control) => {
      const r = control.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const hit = document.elementFromPoint(x, y);
      return {
        name: control.getAttribute("aria-label") ?? control.textContent ?? "",
        reached: hit !== null && control.contains(hit),
        inside: x >= 0 && x <= window.innerWidth && y >= 0 && y <= window.innerHeight,
      };
    }),
  );
}

/** The boxes of the header's groups (the document name too) and of every
 * control. */
function headerBoxes(): Promise<{ groups: Box[]; controls: Box[]; header: Box }> {
  return page.evaluate(() => {
    const box = (el: Element) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const header = document.querySelector("header")!;
    return {
      groups: [...header.querySelectorAll("[data-header-group], [data-document-name]")].map(box),
      controls: [...header.querySelectorAll("button")].map(box),
      header: box(header),
    };
  });
}

const sameRow = (a: Box, b: Box) => Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0;
const apart = (a: Box, b: Box) => Math.max(a.left, b.left) - Math.min(a.right, b.right);
const overlaps = (a: Box, b: Box) =>
  Math.min(a.right, b.right) > Math.max(a.left, b.left) && Math.min(a.bottom, b.bottom) > Math.max(a.top, b.top);

/** The error's box, its line count, whether every line is seen at both ends
 * and in the middle (the element there is the error), and its texts. */
function shownError() {
  return page.getByRole("alert").evaluate((alert) => {
    const r = alert.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(alert);
    const lines = [...range.getClientRects()].filter((line) => line.width > 0);
    const seen = (x: number, y: number) => {
      const hit = document.elementFromPoint(x, y);
      return hit !== null && alert.contains(hit);
    };
    const rows = new Set(lines.map((line) => Math.round(line.top)));
    return {
      box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
      width: r.width,
      rows: rows.size,
      everyLineSeen: lines.every((line) => {
        const y = line.top + line.height / 2;
        return seen(line.left + 1, y) && seen(line.left + line.width / 2, y) && seen(line.right - 1, y);
      }),
      clipped: alert.scrollHeight > alert.clientHeight || alert.scrollWidth > alert.clientWidth,
      text: alert.textContent,
      title: alert.getAttribute("title"),
      window: { width: window.innerWidth, height: window.innerHeight },
    };
  });
}

describe("the header", () => {
  it.each([1200, 800, 640, 480, 360, 240])(
    "at %i px: every control can be clicked, a long error shows whole and the name keeps its width",
    async (width) => {
      await openWithError(width);
      const expectedError = `Not a file: ${folderPath}`;

      for (const control of await controlsUnderTheirCentres()) {
        expect(control, control.name).toEqual({ name: control.name, reached: true, inside: true });
      }
      const { groups, controls, header } = await headerBoxes();
      for (let i = 0; i < controls.length; i += 1) {
        for (let j = i + 1; j < controls.length; j += 1) expect(overlaps(controls[i], controls[j])).toBe(false);
      }
      for (let i = 0; i < groups.length; i += 1) {
        for (let j = i + 1; j < groups.length; j += 1) {
          if (sameRow(groups[i], groups[j])) expect(apart(groups[i], groups[j])).toBeGreaterThanOrEqual(16);
        }
      }

      const error = await shownError();
      expect(error.text).toBe(expectedError);
      expect(error.title).toBe(expectedError);
      expect(error.rows).toBeGreaterThanOrEqual(4);
      expect(error.width).toBeLessThanOrEqual(448);
      expect(error.everyLineSeen).toBe(true);
      expect(error.clipped).toBe(false);
      expect(error.box.left).toBeGreaterThanOrEqual(0);
      expect(error.box.top).toBeGreaterThanOrEqual(0);
      expect(error.box.right).toBeLessThanOrEqual(error.window.width);
      expect(error.box.bottom).toBeLessThanOrEqual(Math.min(error.window.height, header.bottom));
      for (const control of controls) expect(overlaps(control, error.box)).toBe(false);

      // Every window here has room for the name's 192 px: it shows that
      // much, cut with an ellipsis, the full name as its tooltip.
      const name = page.locator("[data-document-name]");
      const nameBox = (await name.boundingBox())!;
      expect(nameBox.width).toBeGreaterThanOrEqual(191.5);
      expect(nameBox.x + nameBox.width).toBeLessThanOrEqual(width);
      expect(await name.getAttribute("title")).toBe(documentName);
      expect(await name.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);

      // The tools work where they are.
      await button("Redact").click();
      expect(await button("Redact").getAttribute("aria-pressed")).toBe("true");
      await button("Search").click();
      await expect.poll(() => page.getByRole("dialog", { name: "Keyword search" }).isVisible()).toBe(true);
    },
  );

  it("keeps to one row of 48 px in a window of the default width", async () => {
    await openWithError(1200);
    await harness.queueDialogs({ open: [[documentPath]] });
    await button("Open PDF").click();
    await expect.poll(() => page.getByRole("alert").count()).toBe(0);
    const { groups, header } = await headerBoxes();
    expect(header.bottom - header.top).toBe(48);
    for (let i = 1; i < groups.length; i += 1) expect(sameRow(groups[0], groups[i])).toBe(true);
  });
});
