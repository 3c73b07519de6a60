// The page benchmark, run by `make bench` (never by `npm test` or
// `npm run e2e`): the built page served by the command harness in loopback
// mode, in Chromium, opening the first W1 document of the export benchmarks
// (bench/bench.py builds it). It times the way from the page's
// read_pdf_file command to page 1 painted, on a fresh page each run, then
// scrolls the main view from the first page to the last one view height at
// a time and counts at every step the mounted page views (and how many of
// them show their page) and the cached page bitmaps and thumbnails.
//
// A second workload opens three small sample documents in turn, one after
// another in the same page, scrolls each to its end, and reports the web
// process's memory after each load; its verdict is that after the last load
// the memory stays within 150 MB of its level after the third. It runs
// twice: in Chromium (see rendererMemory) and in the program's own webview,
// build/sheafmill driven through WebKitWebDriver (see programSession).
//
// SHEAFMILL_BENCH_PDF names another document, SHEAFMILL_BENCH_RUNS the
// number of first-paint runs (5), SHEAFMILL_BENCH_SCROLL_PAUSE_MS the
// pause between scroll steps (50) and SHEAFMILL_BENCH_LOADS the number of
// loads one after another (15).
import { existsSync, statSync } from "node:fs";
import { availableParallelism } from "node:os";
import { basename, join } from "node:path";
import type { CDPSession, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, type Browser } from "../e2e/browser";
import { corpusFile } from "../e2e/corpus";
import { harnessMissing, projectRoot, startHarness, type Harness } from "../e2e/harness";
import { installProbe, probeName, type PageProbe } from "../e2e/pageProbe";
import { processMemory, programMissing, ProgramSession, type ProcessMemory } from "./programSession";

const documentPath = process.env.SHEAFMILL_BENCH_PDF ?? join(projectRoot, "build", "bench", "w1-1.pdf");
const runs = Number(process.env.SHEAFMILL_BENCH_RUNS ?? 5);
const scrollPauseMs = Number(process.env.SHEAFMILL_BENCH_SCROLL_PAUSE_MS ?? 50);
const paintTimeoutMs = 120_000;
const loads = Number(process.env.SHEAFMILL_BENCH_LOADS ?? 15);
/** The loads the memory after the last one is compared with, and by how much it may exceed it. */
const settledLoads = 3;
const allowedGrowthMb = 150;

let harness: Harness;
let browser: Browser;
const pageErrors: string[] = [];

beforeAll(async () => {
  const missing = harnessMissing();
  if (missing) throw new Error(missing);
  harness = await startHarness();
  browser = await launchBrowser();
  console.log(`\npage benchmark: nproc ${availableParallelism()}`);
});

afterAll(async () => {
  await browser?.close();
  await harness?.stop();
  if (pageErrors.length > 0) throw new Error(`errors in the page:\n${pageErrors.join("\n")}`);
});

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const readProbe = (page: Page) =>
  page.evaluate((name) => {
    const { readCalled, readAnswered, viewsShown, firstPainted } = (window as unknown as Record<string, PageProbe>)[name];
    return { readCalled, readAnswered, viewsShown, firstPainted };
  }, probeName);

/** A fresh page of the app with the probe installed, the document opened
 * through the open dialog and page 1 painted; answers the page count. */
async function openDocument(page: Page): Promise<number> {
  page.on("pageerror", (error) => pageErrors.push(error.message));
  await page.addInitScript(installProbe, probeName);
  await page.goto(harness.url);
  await page.getByRole("button", { name: "Open PDF" }).waitFor();
  await harness.queueDialogs({ open: [[documentPath]] });
  await page.getByRole("button", { name: "Open PDF", exact: true }).click();
  await page.waitForFunction(
    (name) => (window as unknown as Record<string, PageProbe>)[name].firstPainted > 0,
    probeName,
    { timeout: paintTimeoutMs },
  );
  return pageCount(page);
}

/** The page count the rail's heading shows, 0 where it shows none. */
async function pageCount(page: Page): Promise<number> {
  const label = await page.locator("aside span.uppercase").first().textContent();
  return Number(/\((\d+)\)/.exec(label ?? "")?.[1] ?? 0);
}

interface StepSample {
  views: number;
  /** Mounted views showing their page's bitmap. */
  paintedViews: number;
  pageBitmaps: number;
  thumbnails: number;
}

interface ScrollResult {
  samples: StepSample[];
  scrollMs: number;
  lastPaintedMs: number;
  pageBitmapsMade: number;
}

/** Runs in the page: scrolls the main view down one view height at a time,
 * pausing between steps, and samples after every step; then waits for the
 * last page to be painted. */
async function scrollEndToEnd(args: { name: string; pauseMs: number; lastPage: number }): Promise<ScrollResult> {
  const probe = (window as unknown as Record<string, PageProbe>)[args.name];
  const root = document.querySelector("[data-pdf-scroll-root]")!;
  const pause = () => new Promise((resolve) => setTimeout(resolve, args.pauseMs));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const sample = (): StepSample => ({
    views: document.querySelectorAll("[data-page]").length,
    paintedViews: document.querySelectorAll("[data-page] canvas.opacity-100").length,
    pageBitmaps: probe.pageBitmaps.size,
    thumbnails: probe.thumbnails.size,
  });
  const madeBefore = probe.pageBitmapsMade;
  const samples = [sample()];
  const start = performance.now();
  while (root.scrollTop + root.clientHeight < root.scrollHeight - 1) {
    root.scrollTop += root.clientHeight;
    await pause();
    await frame();
    samples.push(sample());
  }
  const scrolled = performance.now();
  while (!document.querySelector(`[data-page="${args.lastPage}"] canvas.opacity-100`)) await frame();
  return {
    samples,
    scrollMs: scrolled - start,
    lastPaintedMs: performance.now() - start,
    pageBitmapsMade: probe.pageBitmapsMade - madeBefore,
  };
}

interface FirstPaint {
  /** From the call to the answer's bytes, to the first page views, to page 1 painted. */
  read: number;
  shown: number;
  painted: number;
}

const ms = (value: number) => value.toFixed(0).padStart(10);
const count = (value: number) => String(value).padStart(8);

describe("the page with one large document", () => {
  beforeAll(() => {
    if (!existsSync(documentPath)) {
      throw new Error(`no ${documentPath}: build it with bench/bench.py --build-only`);
    }
    const megabytes = (statSync(documentPath).size / 1e6).toFixed(1);
    console.log(`\none large document: ${basename(documentPath)}, ${megabytes} MB`);
  });

  it("paints page 1 soon after read_pdf_file", async () => {
    const figures: FirstPaint[] = [];
    for (let run = 1; run <= runs; run += 1) {
      const page = await browser.context.newPage();
      await openDocument(page);
      const seen = await readProbe(page);
      await page.close();
      figures.push({
        read: seen.readAnswered - seen.readCalled,
        shown: seen.viewsShown - seen.readCalled,
        painted: seen.firstPainted - seen.readCalled,
      });
    }
    console.log(`\nfirst paint, from the page calling read_pdf_file (ms); a fresh page in each of ${runs} runs`);
    console.log(`${"run".padEnd(8)}${"bytes in".padStart(10)}${"views".padStart(10)}${"painted".padStart(10)}`);
    figures.forEach((f, i) => console.log(`${String(i + 1).padEnd(8)}${ms(f.read)}${ms(f.shown)}${ms(f.painted)}`));
    const middle = (pick: (f: FirstPaint) => number) => ms(median(figures.map(pick)));
    console.log(`${"median".padEnd(8)}${middle((f) => f.read)}${middle((f) => f.shown)}${middle((f) => f.painted)}`);
  }, paintTimeoutMs * (runs + 1));

  it("keeps the mounted views and cached bitmaps bounded while scrolling end to end", async () => {
    const page = await browser.context.newPage();
    const lastPage = await openDocument(page);
    const result = await page.evaluate(scrollEndToEnd, { name: probeName, pauseMs: scrollPauseMs, lastPage });
    await page.close();

    const steps = result.samples.length - 1;
    console.log(`\nscroll from page 1 to page ${lastPage}: ${steps} steps of one view height, ${scrollPauseMs} ms apart`);
    console.log(`${"".padEnd(14)}${"max".padStart(8)}${"median".padStart(8)}`);
    for (const [label, pick] of [
      ["page views", (s: StepSample) => s.views],
      ["  painted", (s: StepSample) => s.paintedViews],
      ["page bitmaps", (s: StepSample) => s.pageBitmaps],
      ["thumbnails", (s: StepSample) => s.thumbnails],
    ] as const) {
      const values = result.samples.map(pick);
      console.log(`${label.padEnd(14)}${count(Math.max(...values))}${count(median(values))}`);
    }
    console.log(
      `scrolled in ${(result.scrollMs / 1000).toFixed(1)} s, page ${lastPage} painted ` +
        `${(result.lastPaintedMs / 1000).toFixed(1)} s after the start; ${result.pageBitmapsMade} page bitmaps made`,
    );
  }, 600_000);
});

/** The memory of the web process that shows the page: Chromium's renderer
 * processes as the browser lists them, the page's being the largest (the
 * others are kept spare or serve the browser's own pages); the page's
 * scripts, pdf.js's worker, the canvases and the bitmaps all live in it.
 * The page's garbage is collected first, so what is counted is what the
 * page still holds. */
async function rendererMemory(session: CDPSession, browserSession: CDPSession): Promise<Record<string, number>> {
  await session.send("HeapProfiler.collectGarbage");
  const { usedSize } = await session.send("Runtime.getHeapUsage");
  const { processInfo } = (await browserSession.send("SystemInfo.getProcessInfo")) as {
    processInfo: { type: string; id: number }[];
  };
  const renderers = processInfo
    .filter((p) => p.type === "renderer")
    .map((p) => processMemory(p.id))
    .filter((m): m is ProcessMemory => m !== null);
  const largest = renderers.reduce((a, b) => (b.private > a.private ? b : a), { resident: 0, private: 0, footprint: 0 });
  return { "private MB": largest.private, "resident MB": largest.resident, "JS heap MB": usedSize / 1024 / 1024 };
}

/** Runs in the page: scrolls the main view to its end one view height at a
 * time and waits for the last page's picture. */
async function scrollToEnd(lastPage: number): Promise<void> {
  const root = document.querySelector("[data-pdf-scroll-root]")!;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  while (root.scrollTop + root.clientHeight < root.scrollHeight - 1) {
    root.scrollTop += root.clientHeight;
    await new Promise((resolve) => setTimeout(resolve, 50));
    await frame();
  }
  while (!document.querySelector(`[data-page="${lastPage}"] canvas.opacity-100`)) await frame();
}

const samples = ["tracemonkey.pdf", "11-pages.pdf", "form_two_pages.pdf"].map(corpusFile);

/** Opens the samples in turn, `loads` times, printing the web process's
 * memory after each load (its "private MB" comes first); answers how far
 * the private memory after the last load lies above its level after the
 * third. */
async function measureLoads(
  where: string,
  openAndMeasure: (path: string) => Promise<Record<string, number>>,
): Promise<number> {
  const names = samples.map((path) => basename(path!)).join(", ");
  console.log(`\n${where}: ${loads} loads of ${names} in turn, each scrolled to its end`);
  const levels: number[] = [];
  for (let load = 1; load <= loads; load += 1) {
    const path = samples[(load - 1) % samples.length]!;
    const memory = await openAndMeasure(path);
    if (load === 1) console.log(`${"load".padEnd(6)}${"document".padEnd(22)}${Object.keys(memory).map((title) => title.padStart(14)).join("")}`);
    levels.push(memory["private MB"]);
    const figures = Object.values(memory).map((mb) => mb.toFixed(0).padStart(14)).join("");
    console.log(`${String(load).padEnd(6)}${basename(path).padEnd(22)}${figures}`);
  }
  const growth = levels[levels.length - 1] - levels[settledLoads - 1];
  console.log(`after load ${loads}: ${growth.toFixed(0)} MB above the level after load ${settledLoads}`);
  return growth;
}

describe("documents opened one after another", () => {
  it("keeps Chromium's web process's memory level from the third load on", async (ctx) => {
    if (samples.some((path) => path === null)) return ctx.skip();
    const page = await browser.context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
    const session = await page.context().newCDPSession(page);
    const browserSession = await page.context().browser()!.newBrowserCDPSession();
    await page.goto(harness.url);
    await page.getByRole("button", { name: "Open PDF", exact: true }).waitFor();

    const growth = await measureLoads("Chromium", async (path) => {
      await harness.queueDialogs({ open: [[path]] });
      await page.getByRole("button", { name: "Open PDF", exact: true }).click();
      await page.getByText(basename(path), { exact: true }).first().waitFor();
      await page.locator('[data-page="1"] canvas.opacity-100').waitFor({ timeout: paintTimeoutMs });
      await page.evaluate(scrollToEnd, (await pageCount(page)) || 1);
      return rendererMemory(session, browserSession);
    });
    await page.close();
    expect(growth).toBeLessThan(allowedGrowthMb);
  }, 600_000);

  // In the program's own webview the open dialog is answered inside the
  // page, at the one command the page asks it through. The webview
  // collects its garbage when it sees fit; its footprint is what it weighs
  // memory pressure by.
  const openInProgram = `
    const [path] = args;
    const scrollToEnd = ${scrollToEnd.toString()};
    const fetchOf = window.__benchFetch ?? window.fetch;
    window.__benchFetch = fetchOf;
    window.fetch = (input, init) =>
      String(input).endsWith("/" + encodeURIComponent("plugin:dialog|open"))
        ? Promise.resolve(new Response(JSON.stringify([path]), { headers: { "Content-Type": "application/json" } }))
        : fetchOf(input, init);
    const open = [...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Open PDF" || b.textContent.trim() === "Open PDF");
    open.click();
    const name = path.split("/").pop();
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const shown = () => [...document.querySelectorAll("aside, header")].some((part) => part.textContent.includes(name));
    while (!shown() || !document.querySelector('[data-page="1"] canvas.opacity-100')) await frame();
    const label = document.querySelector("aside span.uppercase")?.textContent ?? "";
    await scrollToEnd(Number(/[(]([0-9]+)[)]/.exec(label)?.[1] ?? 1));
  `;

  it("keeps the program's web process's memory level from the third load on", async (ctx) => {
    const missing = programMissing() ?? (samples.some((path) => path === null) ? "a sample file is missing" : null);
    if (missing) {
      console.log(`\nthe program's own webview: skipped, ${missing}`);
      return ctx.skip();
    }
    const program = await ProgramSession.start();
    try {
      const growth = await measureLoads("the program's own webview", async (path) => {
        await program.runAsync(openInProgram, path);
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const memory = processMemory(program.webProcess() ?? 0);
        if (!memory) throw new Error("the web process is gone");
        return { "private MB": memory.private, "resident MB": memory.resident, "footprint MB": memory.footprint };
      });
      expect(growth).toBeLessThan(allowedGrowthMb);
    } finally {
      await program.stop();
    }
  }, 900_000);
});
