// One prioritised queue for every page render of the viewer and the rail: at
// most three renders run at once, page bitmaps before thumbnails, pages
// nearest the focus page first. Requests for the same key are merged.

export type RenderKind = "main" | "thumb";

export interface RenderRequest<T> {
  key: string;
  /** 1-based position in the page list, used for the priority. */
  pageNumber: number;
  kind: RenderKind;
  fn: () => Promise<T>;
}

interface RenderJob {
  key: string;
  pageNumber: number;
  kind: RenderKind;
  fn: () => Promise<unknown>;
  promise: Promise<unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
  score: number;
}

export const renderConcurrency = 3;
export const thumbPriorityOffset = 1000;

let renderFocusPage = 1;
/** Waiting jobs by key, in the order the keys were first queued. */
const queuedJobs = new Map<string, RenderJob>();
const runningJobKeys = new Set<string>();
let runningCount = 0;
let pumpScheduled = false;
/** Callbacks waiting for a running key to settle. */
const idleWaiters = new Map<string, (() => void)[]>();

/** Lower runs first: page bitmaps by their distance from the focus page,
 * thumbnails 1000 behind them. */
export function jobScore(kind: RenderKind, pageNumber: number, focus: number): number {
  const distance = Math.abs(pageNumber - focus);
  return kind === "main" ? distance : thumbPriorityOffset + distance;
}

export class RenderCancelled extends Error {
  constructor() {
    super("cleared");
    this.name = "RenderCancelled";
  }
}

export function isRenderCancelled(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "RenderCancelled";
}

/** Queues a render and answers its result. A key whose work is running
 * answers null at once; a key that waits takes the new work and answers the
 * promise it already had. */
export function enqueueRender<T>({ key, pageNumber, kind, fn }: RenderRequest<T>): Promise<T | null> {
  schedulePump();
  if (runningJobKeys.has(key)) return Promise.resolve(null);
  const score = jobScore(kind, pageNumber, renderFocusPage);
  const waiting = queuedJobs.get(key);
  if (waiting) {
    waiting.pageNumber = pageNumber;
    waiting.kind = kind;
    waiting.fn = fn;
    waiting.score = score;
    return waiting.promise as Promise<T | null>;
  }
  let resolve!: (value: unknown) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<unknown>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  queuedJobs.set(key, { key, pageNumber, kind, fn, promise, resolve, reject, score });
  return promise as Promise<T | null>;
}

export function setRenderFocus(page: number): void {
  const focus = Math.max(1, Math.trunc(Number(page) || 0));
  if (focus === renderFocusPage) return;
  renderFocusPage = focus;
  for (const job of queuedJobs.values()) job.score = jobScore(job.kind, job.pageNumber, focus);
  schedulePump();
}

export function getRenderFocus(): number {
  return renderFocusPage;
}

/** True while the key waits or runs. */
export function isJobQueued(key: string): boolean {
  return queuedJobs.has(key) || runningJobKeys.has(key);
}

/** Resolves once the running job of the key has settled (at once when none
 * runs). A request that was answered null because its key was running can
 * ask again then. */
export function whenKeyIdle(key: string): Promise<void> {
  if (!runningJobKeys.has(key)) return Promise.resolve();
  return new Promise((resolve) => {
    const waiters = idleWaiters.get(key) ?? [];
    waiters.push(resolve);
    idleWaiters.set(key, waiters);
  });
}

/** Rejects every waiting job with RenderCancelled "cleared"; running jobs
 * finish and deliver their results. */
export function clearRenderQueue(): void {
  const waiting = [...queuedJobs.values()];
  queuedJobs.clear();
  for (const job of waiting) job.reject(new RenderCancelled());
}

function schedulePump(): void {
  if (pumpScheduled) return;
  pumpScheduled = true;
  queueMicrotask(pump);
}

function nextJob(): RenderJob | null {
  let best: RenderJob | null = null;
  for (const job of queuedJobs.values()) {
    if (runningJobKeys.has(job.key)) continue;
    if (best === null || job.score < best.score) best = job;
  }
  return best;
}

function pump(): void {
  pumpScheduled = false;
  while (runningCount < renderConcurrency) {
    const job = nextJob();
    if (!job) return;
    queuedJobs.delete(job.key);
    runningJobKeys.add(job.key);
    runningCount += 1;
    queueMicrotask(() => run(job));
  }
}

function run(job: RenderJob): void {
  let settled: Promise<unknown>;
  try {
    settled = Promise.resolve(job.fn());
  } catch (error) {
    settled = Promise.reject(error);
  }
  settled.then(job.resolve, job.reject).finally(() => {
    runningJobKeys.delete(job.key);
    runningCount -= 1;
    const waiters = idleWaiters.get(job.key);
    idleWaiters.delete(job.key);
    waiters?.forEach((wake) => wake());
    schedulePump();
  });
}
