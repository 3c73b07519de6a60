// The page viewer, the rail's pictures and the text and form layers in
// Chromium against the command harness.
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type Browser } from "./browser";
import { corpusFile, readFormValues, writeFormWithPages, writeRepeatedPaper } from "./corpus";
import { fixtureDir, writeInlineFieldForm, writeLowComboForm, writePdf } from "./fixtures";
import { harnessMissing, startHarness, type Harness } from "./harness";
import { installProbe, probeName, type PageProbe } from "./pageProbe";

let harness: Harness;
let browser: Browser;
let dir: string;
let page: Page;
let pageErrors: string[];
const files: Record<string, string | null> = {};

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  dir = fixtureDir();
  files.six = writePdf(dir, "six.pdf", 6, 500);
  files.forty = writePdf(dir, "forty.pdf", 40, 500);
  files.long = writeRepeatedPaper(dir, 40);
  files.form = writeFormWithPages(dir, 5);
  files.paper = corpusFile("tracemonkey.pdf");
  files.tx = corpusFile("annotation-tx.pdf");
  files.tx2 = corpusFile("annotation-tx2.pdf");
  files.inline = writeInlineFieldForm(dir, "inline-field.pdf");
  files.combo = writeLowComboForm(dir, "low-combo.pdf");
  harness = await startHarness();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await harness?.stop();
});

/** Counts, at every animation frame, the mounted page views and the live
 * page bitmaps (bitmaps made from a document canvas; thumbnails are made
 * from offscreen canvases), and notes when the viewer first shows pages and
 * when page 1 is first painted. */
async function openApp(): Promise<Page> {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.addInitScript(installProbe, probeName);
  await page.goto(harness.url);
  await page.getByRole("button", { name: "Open PDF" }).waitFor();
  return page;
}

afterEach(async () => {
  await page?.close();
  expect(pageErrors).toEqual([]);
});

const button = (name: string) => page.getByRole("button", { name, exact: true });
const probe = () =>
  page.evaluate((name) => {
    const { maxViews, maxPageBitmaps, viewsShown, firstPainted } = (window as unknown as Record<string, PageProbe>)[name];
    return { maxViews, maxPageBitmaps, viewsShown, firstPainted };
  }, probeName);
const painted = (position: number) =>
  page.locator(`[data-page="${position}"] canvas`).evaluate((c) => c.classList.contains("opacity-100"));
const thumbPainted = (position: number) =>
  page.locator(`[data-thumb-page="${position}"] canvas`).evaluate((c) => c.classList.contains("opacity-100"));

async function openFile(path: string, pages: number) {
  await harness.queueDialogs({ open: [[path]] });
  await button("Open PDF").click();
  await expect.poll(() => page.locator("aside span.uppercase").first().textContent()).toBe(`Pages(${pages})`);
  await expect.poll(() => painted(1)).toBe(true);
}

/** The page and the fraction of its height under the middle of the view. */
function pointAtCentre() {
  return page.evaluate(() => {
    const root = document.querySelector("[data-pdf-scroll-root]")!;
    const view = root.getBoundingClientRect();
    const y = view.top + root.clientHeight / 2;
    for (const block of document.querySelectorAll("[data-page]")) {
      const box = block.querySelector(".sm-page-stack")!.getBoundingClientRect();
      if (y >= box.top && y <= box.bottom) {
        return { page: Number(block.getAttribute("data-page")), fraction: (y - box.top) / box.height };
      }
    }
    return null;
  });
}

const badge = () =>
  page.evaluate(() => {
    const element = document.querySelector("[data-pdf-scroll-root] span.tabular-nums") as HTMLElement | null;
    return element && !element.hidden ? element.textContent : "hidden";
  });

/** Slot height of page 1 relative to the height the fit gives it. */
const zoomOfSlots = () =>
  page.evaluate(() => {
    const root = document.querySelector("[data-pdf-scroll-root]")!;
    const box = document.querySelector("[data-page] .sm-page-stack")!;
    return box.getBoundingClientRect().height / (root.clientHeight - 64);
  });

const transformOfColumn = () =>
  page.evaluate(() => (document.querySelector("[data-pdf-scroll-root] > div:nth-child(2)") as HTMLElement).style.transform);

/** Scrolls so that the top edge of a page lies some pixels above the middle
 * of the view: the page above it is then the current one. */
async function putPageTopAboveCentre(position: number, pixels: number) {
  await page.evaluate(
    ([p, px]) => {
      const root = document.querySelector("[data-pdf-scroll-root]")!;
      const box = document.querySelector(`[data-page="${p}"] .sm-page-stack`)!.getBoundingClientRect();
      const top = box.top - root.getBoundingClientRect().top + root.scrollTop;
      root.scrollTop = top - root.clientHeight / 2 + px;
    },
    [position, pixels],
  );
}

describe("a long document", () => {
  it("paints page 1 soon, keeps at most 25 views and 24 page bitmaps to page 560, and the rail follows", async (ctx) => {
    if (!files.long) return ctx.skip();
    await openApp();
    const clicked = await page.evaluate(() => performance.now());
    await openFile(files.long, 560);
    const first = await probe();
    console.info(
      `first page painted ${Math.round(first.firstPainted - first.viewsShown)} ms after the viewer showed the 560 pages ` +
        `(${Math.round(first.firstPainted - clicked)} ms after Open)`,
    );

    await page.evaluate(async () => {
      const root = document.querySelector("[data-pdf-scroll-root]")!;
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      while (root.scrollTop + root.clientHeight < root.scrollHeight - 1) {
        root.scrollTop += root.clientHeight * 2;
        await frame();
        await frame();
      }
    });
    await expect.poll(() => page.locator('[data-page="560"]').count()).toBe(1);
    await expect.poll(() => painted(560), { timeout: 30_000 }).toBe(true);
    // The view ends with pages 559 and 560; the rail marks the current page.
    const activeNumber = () => page.locator("[data-thumb-page] span.bg-blue-600").textContent();
    await expect.poll(activeNumber).toMatch(/^(559|560)$/);
    const current = Number(await activeNumber());
    await expect.poll(() => thumbPainted(current), { timeout: 30_000 }).toBe(true);
    expect(await page.locator("[data-thumb-page]").count()).toBeLessThanOrEqual(25);

    const seen = await probe();
    expect(seen.maxViews).toBe(25);
    expect(seen.maxPageBitmaps).toBeGreaterThan(0);
    expect(seen.maxPageBitmaps).toBeLessThanOrEqual(24);
    expect(await page.locator("[data-page]").count()).toBe(560 - (current - 12) + 1);
    expect(await page.locator("[data-page-text]").count()).toBe(current === 560 ? 2 : 3);
  }, 120_000);
});

describe("zoom", () => {
  it("keeps the point under the middle of the view through keys and the wheel, and shows the percentage", async () => {
    await openApp();
    await openFile(files.six!, 6);
    await putPageTopAboveCentre(3, 100);
    await expect.poll(() => page.locator("[data-thumb-page] span.bg-blue-600").textContent()).toBe("2");
    const before = (await pointAtCentre())!;
    expect(before.page).toBe(3);
    expect(await badge()).toBe("hidden");

    for (let i = 0; i < 3; i += 1) await page.keyboard.press("Control+=");
    expect(await badge()).toBe("133%");
    await expect.poll(transformOfColumn).toBe("");
    await expect.poll(zoomOfSlots).toBeCloseTo(1.331, 2);
    let after = (await pointAtCentre())!;
    expect(after.page).toBe(before.page);
    expect(after.fraction).toBeCloseTo(before.fraction, 2);

    await page.mouse.move(700, 450);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, 400);
    await page.keyboard.up("Control");
    await expect.poll(badge).toBe(`${Math.round(1.331 * Math.exp(-0.8) * 100)}%`);
    await expect.poll(transformOfColumn).toBe("");
    await expect.poll(zoomOfSlots).toBeCloseTo(1.331 * Math.exp(-0.8), 2);
    after = (await pointAtCentre())!;
    expect(after.page).toBe(before.page);
    expect(after.fraction).toBeCloseTo(before.fraction, 2);

    await page.keyboard.press("Control+-");
    await expect.poll(badge).toBe(`${Math.round((1.331 * Math.exp(-0.8) * 100) / 1.1)}%`);
    await page.keyboard.press("Control+0");
    await expect.poll(badge).toBe("hidden");
    await expect.poll(zoomOfSlots).toBeCloseTo(1, 2);
    after = (await pointAtCentre())!;
    expect(after.page).toBe(before.page);
    expect(after.fraction).toBeCloseTo(before.fraction, 2);
  });

  /** Cuts all six pages in organise mode and inserts them again. */
  async function cutAllAndInsert() {
    await button("Organize").click();
    await page.locator('[data-thumb-page="1"] button').click();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Control+X");
    await expect.poll(() => page.getByText("No PDF open").isVisible()).toBe(true);
    await button("Insert 6 here").click();
    await expect.poll(() => painted(1)).toBe(true);
    await button("Select").click();
  }

  it("still follows the scroll and the wheel after every page was cut and inserted again", async () => {
    await openApp();
    await openFile(files.six!, 6);
    await cutAllAndInsert();
    await page.evaluate(() => {
      const root = document.querySelector("[data-pdf-scroll-root]")!;
      root.scrollTop = root.scrollHeight;
    });
    await expect.poll(() => page.locator("[data-thumb-page] span.bg-blue-600").textContent()).toMatch(/^(5|6)$/);
    await page.mouse.move(700, 450);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await expect.poll(badge).toBe(`${Math.round(Math.exp(0.2) * 100)}%`);
  });

  it("shows the zoom on its badge again after every page was cut and inserted", async () => {
    await openApp();
    await openFile(files.six!, 6);
    await cutAllAndInsert();
    expect(await badge()).toBe("hidden");
    await page.keyboard.press("Control+=");
    await page.keyboard.press("Control+=");
    await expect.poll(badge).toBe("121%");
    await cutAllAndInsert();
    expect(await badge()).toBe("121%");
  });

  it("keeps the zoom relative to the fit when the window is resized", async () => {
    await openApp();
    await openFile(files.six!, 6);
    await page.keyboard.press("Control+=");
    await page.keyboard.press("Control+=");
    await expect.poll(zoomOfSlots).toBeCloseTo(1.21, 2);
    await page.setViewportSize({ width: 1200, height: 700 });
    await expect.poll(zoomOfSlots).toBeCloseTo(1.21, 2);
    expect(await badge()).toBe("121%");
    await page.setViewportSize({ width: 1400, height: 900 });
    await expect.poll(zoomOfSlots).toBeCloseTo(1.21, 2);
  });
});

describe("current page", () => {
  const railPage = () => page.locator("[data-thumb-page] span.bg-blue-600").textContent();

  it("makes the last page current at the end of the scroll, where its top edge stops short of the view's", async (ctx) => {
    if (!files.paper) return ctx.skip();
    await openApp();
    await openFile(files.paper, 14);
    await page.evaluate(() => {
      const root = document.querySelector("[data-pdf-scroll-root]")!;
      root.scrollTop = root.scrollHeight;
    });
    await expect.poll(() => page.locator('[data-page="14"]').count()).toBe(1);
    const end = await page.evaluate(() => {
      const root = document.querySelector("[data-pdf-scroll-root]")!;
      const last = document.querySelector('[data-page="14"] .sm-page-stack')!.getBoundingClientRect();
      return { lastTop: last.top - root.getBoundingClientRect().top, scrollTop: root.scrollTop };
    });
    // The fit is limited by the view's height: the last page cannot reach the top.
    expect(end.lastTop).toBeGreaterThan(1);
    await expect.poll(railPage).toBe("14");

    // A little way back up, the page above is current again.
    await page.evaluate((top) => {
      document.querySelector("[data-pdf-scroll-root]")!.scrollTop = top - 40;
    }, end.scrollTop);
    await expect.poll(railPage).toBe("13");
  });
});

describe("text layer", () => {
  it("selects the words a drag passes over, with the selection on the words of the page picture", async () => {
    await openApp();
    await openFile(files.six!, 6);
    const layer = page.locator('[data-page-text="1"]');
    await expect.poll(() => layer.getAttribute("data-span-count")).toBe("1");
    const span = layer.locator("span").first();
    expect(await span.textContent()).toBe("six.pdf page 1");
    const box = (await span.boundingBox())!;
    // From left of the text, between the words, to past its end.
    await page.mouse.move(box.x - 15, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
    await page.mouse.move(box.x + box.width + 30, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => page.evaluate(() => document.getSelection()?.toString())).toBe("six.pdf page 1");

    // The picture has dark text pixels under the selection, and none just
    // below it.
    const inkUnder = await page.evaluate(() => {
      const range = document.getSelection()!.getRangeAt(0).getBoundingClientRect();
      const canvas = document.querySelector('[data-page="1"] canvas') as HTMLCanvasElement;
      const frame = canvas.getBoundingClientRect();
      const sx = canvas.width / frame.width;
      const sy = canvas.height / frame.height;
      const darkIn = (top: number, bottom: number) => {
        const data = canvas
          .getContext("2d")!
          .getImageData((range.left - frame.left) * sx, (top - frame.top) * sy, range.width * sx, (bottom - top) * sy).data;
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] < 100) dark += 1;
        return dark;
      };
      return { over: darkIn(range.top, range.bottom), below: darkIn(range.bottom + 4, range.bottom + 4 + range.height) };
    });
    expect(inkUnder.over).toBeGreaterThan(50);
    expect(inkUnder.below).toBe(0);
  });

  it("opens and closes the selection diagnostics with Ctrl+Shift+D", async () => {
    await openApp();
    await openFile(files.six!, 6);
    await expect.poll(() => page.locator('[data-page-text="1"]').getAttribute("data-span-count")).toBe("1");
    await page.keyboard.press("Control+Shift+D");
    const panel = page.getByRole("complementary", { name: "Selection diagnostics" });
    await expect.poll(() => panel.isVisible()).toBe(true);
    expect(await panel.getByText("Drag across text to collect a sample.").isVisible()).toBe(true);
    const span = (await page.locator('[data-page-text="1"] span').first().boundingBox())!;
    await page.mouse.click(span.x + 5, span.y + span.height / 2);
    await expect.poll(() => panel.getByText("hit a span?").locator("xpath=..").textContent()).toBe("hit a span?true");
    await page.keyboard.press("Control+Shift+D");
    await expect.poll(() => panel.count()).toBe(0);
  });
});

describe("forms", () => {
  it("types into a field under the text layer, keeps the value when scrolled away and back, and exports it", async (ctx) => {
    if (!files.form) return ctx.skip();
    await openApp();
    await openFile(files.form, 6);
    const field = page.locator('[data-page-annot="1"] input[type="text"], [data-page-annot="1"] textarea').first();
    await expect.poll(() => field.count()).toBe(1);
    const box = (await field.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.type("Filled in");
    expect(await field.inputValue()).toBe("Filled in");

    // The words around the field stay selectable.
    const label = page.locator('[data-page-text="1"] span', { hasText: "TextField:" });
    const labelBox = (await label.boundingBox())!;
    await page.mouse.move(labelBox.x - 5, labelBox.y + labelBox.height / 2);
    await page.mouse.down();
    await page.mouse.move(labelBox.x + labelBox.width + 2, labelBox.y + labelBox.height / 2, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => page.evaluate(() => document.getSelection()?.toString())).toContain("TextField:");

    await page.locator('[data-thumb-page="6"] button').click();
    await expect.poll(() => page.locator('[data-page-annot="1"]').count()).toBe(0);
    await page.locator('[data-thumb-page="1"] button').click();
    await expect.poll(() => field.count()).toBe(1);
    await expect.poll(() => field.inputValue()).toBe("Filled in");

    const target = join(dir, "form-exported.pdf");
    await harness.queueDialogs({ save: [target] });
    const answer = page.waitForResponse((r) => r.url().endsWith("/ipc/export_document"));
    await button("Export").click();
    const response = await answer;
    expect(response.status()).toBe(200);
    await expect.poll(() => page.getByText(`Saved: ${target}`).isVisible()).toBe(true);
    expect(readFormValues(target).textfield).toBe("Filled in");
  });

  it("keeps the values typed into two documents' fields of the same name apart in the export", async (ctx) => {
    if (!files.tx || !files.tx2) return ctx.skip();
    await openApp();
    // Both documents hold one text field named Text2.
    await harness.queueDialogs({ open: [[files.tx, files.tx2]] });
    await button("Open PDF").click();
    await expect.poll(() => page.locator("aside span.uppercase").first().textContent()).toBe("Pages(2)");
    const typeInto = async (position: number, text: string) => {
      await page.locator(`[data-thumb-page="${position}"] button`).click();
      const field = page
        .locator(`[data-page-annot="${position}"] input[type="text"], [data-page-annot="${position}"] textarea`)
        .first();
      await expect.poll(() => field.count()).toBe(1);
      await field.scrollIntoViewIfNeeded();
      const box = (await field.boundingBox())!;
      await page.mouse.click(box.x + box.width / 2, box.y + Math.min(box.height / 2, 10));
      await page.keyboard.press("Control+A");
      await page.keyboard.type(text);
      await expect.poll(() => field.inputValue()).toBe(text);
    };
    await typeInto(1, "typed into the first");
    await typeInto(2, "typed into the second");

    const target = join(dir, "two-forms-exported.pdf");
    await harness.queueDialogs({ save: [target] });
    await button("Export").click();
    await expect.poll(() => page.getByText(`Saved: ${target}`).isVisible()).toBe(true);
    expect(readFormValues(target)).toEqual({ Text2: "typed into the first", Text2_2: "typed into the second" });
  });

  it("shows the option chosen in a drop-down field 10 pt high at 100 % and zoomed in, in the field's height", async () => {
    await openApp();
    await openFile(files.combo!, 1);
    const field = page.locator('[data-page-annot="1"] select');
    await expect.poll(() => field.count()).toBe(1);
    expect((await chosenTextInk(field)).rows).toBe(0);
    await field.selectOption("Twice daily");

    for (const zoomSteps of [0, 8]) {
      for (let step = 0; step < zoomSteps; step += 1) await page.keyboard.press("Control+=");
      if (zoomSteps > 0) await expect.poll(badge).toBe("214%");
      await expect.poll(() => field.inputValue()).toBe("Twice daily");
      // The field is 180 by 10 units.
      const heightOff = () =>
        field.evaluate((el) => {
          const { width, height } = el.getBoundingClientRect();
          return Math.abs(height - (width * 10) / 180);
        });
      await expect.poll(heightOff).toBeLessThan(1);
      // The letters reach from the cap height of "T" to the tail of "y":
      // nearly the font size, all of it inside the field.
      const ink = await chosenTextInk(field);
      expect(ink.rows, `rows of text at ${zoomSteps} steps`).toBeGreaterThanOrEqual(0.75 * ink.fontSize);
      expect(ink.width).toBeGreaterThan(3 * ink.fontSize);
    }
  });

  it("exports the value typed into a field that its file writes inline, as into any other", async () => {
    await openApp();
    await openFile(files.inline!, 1);
    const fields = page.locator('[data-page-annot="1"] input[type="text"]');
    await expect.poll(() => fields.count()).toBe(2);
    for (const [index, text] of [[0, "typed inline"], [1, "typed by reference"]] as const) {
      await fields.nth(index).click();
      await page.keyboard.type(text);
      await expect.poll(() => fields.nth(index).inputValue()).toBe(text);
    }

    const target = join(dir, "inline-exported.pdf");
    await harness.queueDialogs({ save: [target] });
    await button("Export").click();
    await expect.poll(() => page.getByText(`Saved: ${target}`).isVisible()).toBe(true);
    expect(readFormValues(target)).toEqual({ applicant: "typed inline", referenced: "typed by reference" });
  });
});

/** What a screenshot of the window shows of the text in a drop-down field
 * (its left three fifths, away from the arrow at its right end): how many
 * pixel rows and how wide a span hold dark pixels, with the field's font
 * size. */
async function chosenTextInk(field: Locator) {
  await field.scrollIntoViewIfNeeded();
  const box = (await field.boundingBox())!;
  const fontSize = parseFloat(await field.evaluate((el) => getComputedStyle(el).fontSize));
  const shot = (await page.screenshot()).toString("base64");
  const ink = await page.evaluate(
    async ({ shot, region }) => {
      const picture = new Image();
      picture.src = `data:image/png;base64,${shot}`;
      await picture.decode();
      const canvas = document.createElement("canvas");
      canvas.width = picture.width;
      canvas.height = picture.height;
      const context = canvas.getContext("2d")!;
      context.drawImage(picture, 0, 0);
      const { data } = context.getImageData(region.x, region.y, region.width, region.height);
      let rows = 0;
      let left = Infinity;
      let right = -Infinity;
      for (let y = 0; y < region.height; y += 1) {
        let inRow = false;
        for (let x = 0; x < region.width; x += 1) {
          const i = (y * region.width + x) * 4;
          if (data[i] + data[i + 1] + data[i + 2] > 600) continue;
          inRow = true;
          left = Math.min(left, x);
          right = Math.max(right, x + 1);
        }
        if (inRow) rows += 1;
      }
      return { rows, width: Math.max(0, right - left) };
    },
    {
      shot,
      region: {
        x: Math.floor(box.x),
        y: Math.floor(box.y),
        width: Math.floor(box.width * 0.6),
        height: Math.ceil(box.height),
      },
    },
  );
  return { ...ink, fontSize };
}

describe("rail", () => {
  const rail = () =>
    page.evaluate(() => {
      const root = document.querySelector("aside .sm-scroll")!;
      return { scrollTop: root.scrollTop, clientHeight: root.clientHeight, scrollHeight: root.scrollHeight };
    });

  it("mounts only the slots around its view and centres the current page when it leaves the view", async () => {
    await openApp();
    await openFile(files.forty!, 40);
    const start = await rail();
    const middle = Math.floor(start.clientHeight / 2 / 180) + 1;
    expect(await page.locator("[data-thumb-page]").count()).toBe(middle + 12);
    expect(await page.locator('[data-thumb-page="40"]').count()).toBe(0);
    expect(start.scrollHeight).toBe(40 * 180 + 16);

    // Page 2 is well inside the rail's view: the rail stays.
    await page.locator('[data-thumb-page="2"] button').click();
    await expect.poll(() => page.locator("[data-thumb-page] span.bg-blue-600").textContent()).toBe("2");
    expect((await rail()).scrollTop).toBe(0);

    // Navigating the viewer far down brings the rail along, the slot centred.
    await page.evaluate(() => {
      const root = document.querySelector("[data-pdf-scroll-root]")!;
      root.scrollTop = root.scrollHeight;
    });
    await expect.poll(() => page.locator("[data-thumb-page] span.bg-blue-600").textContent()).toMatch(/^(39|40)$/);
    const current = Number(await page.locator("[data-thumb-page] span.bg-blue-600").textContent());
    const end = await rail();
    const centred = (current - 1) * 180 - (end.clientHeight - 180) / 2;
    expect(end.scrollTop).toBeCloseTo(Math.min(centred, end.scrollHeight - end.clientHeight), 0);
    await expect.poll(() => page.locator("[data-thumb-page]").count()).toBeLessThanOrEqual(25);
    expect(await page.locator('[data-thumb-page="1"]').count()).toBe(0);
    await expect.poll(() => thumbPainted(current)).toBe(true);
  });
});

describe("rotation", () => {
  it("shows a page rotated in organise mode turned in the rail and in the viewer", async () => {
    await openApp();
    await openFile(files.six!, 6);
    await expect.poll(() => thumbPainted(2)).toBe(true);
    await button("Organize").click();
    await page.locator('[data-thumb-page="2"] button').click();
    await button("Rotate 90°").click();

    const slot = page.locator('[data-page="2"] .sm-page-stack');
    await expect.poll(async () => {
      const b = (await slot.boundingBox())!;
      return b.width > b.height;
    }).toBe(true);
    const canvasShape = () =>
      page.locator('[data-page="2"] canvas').evaluate((c: HTMLCanvasElement) => ({
        landscape: c.width > c.height,
        painted: c.classList.contains("opacity-100"),
      }));
    await expect.poll(canvasShape).toEqual({ landscape: true, painted: true });
    const picture = page.locator('[data-thumb-page="2"] button span span').first();
    await expect.poll(async () => {
      const b = (await picture.boundingBox())!;
      return b.width > b.height;
    }).toBe(true);
    await expect.poll(() => thumbPainted(2)).toBe(true);
    const thumbShape = await page
      .locator('[data-thumb-page="2"] canvas')
      .evaluate((c: HTMLCanvasElement) => c.width > c.height);
    expect(thumbShape).toBe(true);
    const first = (await page.locator('[data-page="1"] .sm-page-stack').boundingBox())!;
    expect(first.width < first.height).toBe(true);
  });
});
