import { beforeEach, describe, expect, it, vi } from "vitest";

type Queue = typeof import("./renderQueue");
let queue: Queue;

beforeEach(async () => {
  vi.resetModules();
  queue = await import("./renderQueue");
});

/** Work that records when it starts and finishes when the test says so. */
function gate(log: string[], name: string) {
  let open!: (value: string) => void;
  let fail!: (error: unknown) => void;
  const done = new Promise<string>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  return {
    fn: () => {
      log.push(name);
      return done;
    },
    open: () => open(name),
    fail,
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("merging requests", () => {
  it("answers every requester of a waiting key with the result of the last work", async () => {
    const log: string[] = [];
    const blockers = [gate(log, "b1"), gate(log, "b2"), gate(log, "b3")];
    blockers.forEach((b, i) => queue.enqueueRender({ key: `b${i}`, pageNumber: 1, kind: "main", fn: b.fn }));
    const first = queue.enqueueRender({ key: "k", pageNumber: 5, kind: "main", fn: async () => "first" });
    const second = queue.enqueueRender({ key: "k", pageNumber: 5, kind: "main", fn: async () => "second" });
    expect(second).toBe(first);
    blockers[0].open();
    expect(await first).toBe("second");
    expect(await second).toBe("second");
  });

  it("answers null at once for a key whose work runs, without running the new work", async () => {
    const log: string[] = [];
    const running = gate(log, "running");
    const result = queue.enqueueRender({ key: "k", pageNumber: 1, kind: "main", fn: running.fn });
    await settle();
    expect(log).toEqual(["running"]);
    let ran = false;
    const again = await queue.enqueueRender({
      key: "k",
      pageNumber: 1,
      kind: "main",
      fn: async () => {
        ran = true;
        return "again";
      },
    });
    expect(again).toBeNull();
    expect(queue.isJobQueued("k")).toBe(true);
    running.open();
    expect(await result).toBe("running");
    await settle();
    expect(ran).toBe(false);
    expect(queue.isJobQueued("k")).toBe(false);
    expect(await queue.enqueueRender({ key: "k", pageNumber: 1, kind: "main", fn: async () => "later" })).toBe("later");
  });

  it("wakes a waiter once the running work of its key settles", async () => {
    const log: string[] = [];
    const running = gate(log, "running");
    void queue.enqueueRender({ key: "k", pageNumber: 1, kind: "main", fn: running.fn });
    await settle();
    let woken = false;
    void queue.whenKeyIdle("k").then(() => (woken = true));
    await settle();
    expect(woken).toBe(false);
    running.open();
    await settle();
    expect(woken).toBe(true);
    await expect(queue.whenKeyIdle("other")).resolves.toBeUndefined();
  });
});

describe("order of work", () => {
  it.each([
    {
      name: "a page bitmap 30 pages away runs before the thumbnail of the focus page",
      focus: 10,
      jobs: [
        ["thumb", 10],
        ["main", 40],
      ],
      order: ["main 40", "thumb 10"],
    },
    {
      name: "nearest pages first within a kind, equal distances in queue order",
      focus: 5,
      jobs: [
        ["main", 9],
        ["main", 3],
        ["main", 7],
        ["main", 5],
      ],
      order: ["main 5", "main 3", "main 7", "main 9"],
    },
    {
      name: "thumbnails after every page bitmap, however far",
      focus: 1,
      jobs: [
        ["thumb", 1],
        ["thumb", 2],
        ["main", 500],
      ],
      order: ["main 500", "thumb 1", "thumb 2"],
    },
  ] as const)("$name", async ({ focus, jobs, order }) => {
    const log: string[] = [];
    queue.setRenderFocus(focus);
    // Three blockers hold every slot so the rest is ordered by priority.
    const blockers = [0, 1, 2].map((i) => gate(log, `blocker ${i}`));
    blockers.forEach((b, i) => queue.enqueueRender({ key: `blocker ${i}`, pageNumber: 0, kind: "main", fn: b.fn }));
    await settle();
    const results = jobs.map(([kind, page]) =>
      queue.enqueueRender({ key: `${kind} ${page}`, pageNumber: page, kind, fn: async () => log.push(`${kind} ${page}`) }),
    );
    blockers.forEach((b) => b.open());
    await Promise.all(results);
    expect(log.slice(3)).toEqual(order);
  });

  it("runs at most three jobs at once and re-orders the waiting ones when the focus moves", async () => {
    const log: string[] = [];
    const gates = Array.from({ length: 6 }, (_, i) => gate(log, `main ${i + 1}`));
    const results = gates.map((g, i) => queue.enqueueRender({ key: `p${i + 1}`, pageNumber: i + 1, kind: "main", fn: g.fn }));
    await settle();
    expect(log).toEqual(["main 1", "main 2", "main 3"]);
    queue.setRenderFocus(6.7);
    expect(queue.getRenderFocus()).toBe(6);
    gates[0].open();
    await settle();
    expect(log).toEqual(["main 1", "main 2", "main 3", "main 6"]);
    gates.forEach((g) => g.open());
    await Promise.all(results);
    expect(log.slice(4)).toEqual(["main 5", "main 4"]);
  });

  it("settles a failed job with its failure and goes on with the next", async () => {
    const failed = queue.enqueueRender({
      key: "bad",
      pageNumber: 1,
      kind: "main",
      fn: async () => {
        throw new Error("render broke");
      },
    });
    const good = queue.enqueueRender({ key: "good", pageNumber: 2, kind: "main", fn: async () => "fine" });
    await expect(failed).rejects.toThrow("render broke");
    expect(await good).toBe("fine");
  });
});

describe("clearRenderQueue", () => {
  it("rejects every waiting job with RenderCancelled 'cleared' and lets running jobs finish", async () => {
    const log: string[] = [];
    const running = [0, 1, 2].map((i) => gate(log, `running ${i}`));
    const runningResults = running.map((g, i) => queue.enqueueRender({ key: `r${i}`, pageNumber: i, kind: "main", fn: g.fn }));
    await settle();
    const waiting = [queue.enqueueRender({ key: "w1", pageNumber: 1, kind: "thumb", fn: async () => log.push("w1") })];
    waiting.push(queue.enqueueRender({ key: "w2", pageNumber: 2, kind: "main", fn: async () => log.push("w2") }));
    queue.clearRenderQueue();
    for (const result of waiting) {
      const error = await result.catch((e: unknown) => e);
      expect(error).toMatchObject({ name: "RenderCancelled", message: "cleared" });
      expect(queue.isRenderCancelled(error)).toBe(true);
    }
    expect(queue.isJobQueued("w1")).toBe(false);
    running.forEach((g) => g.open());
    expect(await Promise.all(runningResults)).toEqual(["running 0", "running 1", "running 2"]);
    await settle();
    expect(log).toHaveLength(3);
    expect(log).not.toContain("w1");
    expect(log).not.toContain("w2");
  });
});
