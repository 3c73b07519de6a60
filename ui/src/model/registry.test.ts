import { beforeEach, describe, expect, it, vi } from "vitest";

/** A stand-in for pdf.js documents: a fixed page count per first byte of the
 * data, a page rotation, and a record of what was opened and destroyed. */
const opened: Uint8Array[] = [];
const destroyed: string[] = [];
const failing = new Set<number>();

function fakeDocument(tag: number) {
  const doc = {
    numPages: tag % 10,
    loadingTask: { destroyed: false },
    getPage: vi.fn(async (n: number) => ({
      pageNumber: n,
      rotate: tag >= 100 ? 90 : 0,
      getViewport: ({ scale, rotation }: { scale: number; rotation: number }) => {
        const turned = rotation % 180 !== 0;
        return { width: (turned ? 792 : 612) * scale, height: (turned ? 612 : 792) * scale, rotation };
      },
    })),
    destroy: vi.fn(async () => {
      doc.loadingTask.destroyed = true;
      destroyed.push(`doc-${tag}`);
    }),
  };
  return doc;
}

vi.mock("pdfjs-dist", () => ({
  getDocument: ({ data }: { data: Uint8Array }) => {
    opened.push(data);
    const tag = data[0];
    return {
      promise: failing.has(tag) ? Promise.reject(new Error(`cannot open ${tag}`)) : Promise.resolve(fakeDocument(tag)),
    };
  },
}));

const registry = await import("./registry");
const caches = await import("../render/bitmapCache");
const queue = await import("../render/renderQueue");

function source(id: string, tag: number) {
  return { id, name: `${id}.pdf`, path: `/tmp/${id}.pdf`, data: new Uint8Array([tag, 1, 2]) };
}

beforeEach(async () => {
  await registry.destroyAllDocuments();
  opened.length = 0;
  destroyed.length = 0;
  failing.clear();
});

describe("syncDocuments", () => {
  it("opens each source from a copy and reuses it while the byte array is the same", async () => {
    const a = source("src-1", 3);
    await registry.syncDocuments([a]);
    expect(opened).toHaveLength(1);
    expect(opened[0]).not.toBe(a.data);
    expect([...opened[0]]).toEqual([...a.data]);

    await registry.syncDocuments([a]);
    expect(opened).toHaveLength(1);

    await registry.syncDocuments([{ ...a, data: new Uint8Array([4]) }]);
    expect(opened).toHaveLength(2);
    expect(destroyed).toEqual(["doc-3"]);
    expect(registry.documentFor("src-1")?.numPages).toBe(4);
  });

  it("drops the documents of sources no longer listed", async () => {
    const kept = source("src-2", 2);
    await registry.syncDocuments([source("src-1", 1), kept]);
    await registry.syncDocuments([kept]);
    expect(registry.documentFor("src-1")).toBeNull();
    expect(destroyed).toEqual(["doc-1"]);
    expect(opened).toHaveLength(2);
  });

  it("keeps the current documents usable when a new one cannot be opened", async () => {
    const a = source("src-1", 3);
    await registry.syncDocuments([a]);
    failing.add(9);
    await expect(registry.syncDocuments([source("src-2", 9)])).rejects.toThrow("cannot open 9");
    expect(registry.documentFor("src-1")).not.toBeNull();
    registry.setCurrentPageList([{ id: "src-1-p1", sourceId: "src-1", sourcePage: 1, rotate: 0 }]);
    expect(await registry.resolvePage(1)).not.toBeNull();
  });

  it("opens a document again once it has been destroyed", async () => {
    const a = source("src-1", 3);
    await registry.syncDocuments([a]);
    await registry.documentFor("src-1")!.destroy();
    await registry.syncDocuments([a]);
    expect(opened).toHaveLength(2);
    expect(registry.documentFor("src-1")!.loadingTask.destroyed).toBe(false);
  });
});

describe("lookups", () => {
  const list = [
    { id: "src-1-p1", sourceId: "src-1", sourcePage: 1, rotate: 0 },
    { id: "src-1-p4", sourceId: "src-1", sourcePage: 4, rotate: 90 },
    { id: "src-9-p1", sourceId: "src-9", sourcePage: 1, rotate: 0 },
  ];

  beforeEach(async () => {
    await registry.syncDocuments([source("src-1", 3), source("src-2", 2)]);
  });

  it.each([
    [0, null],
    [1, "src-1-p1"],
    [3, "src-9-p1"],
    [4, null],
    [1.5, null],
  ])("entryAt(%d) → %s", (position, id) => {
    expect(registry.entryAt(position, list)?.id ?? null).toBe(id);
  });

  it("answers null for a missing list", () => {
    expect(registry.entryAt(1, null)).toBeNull();
  });

  it("resolves a page with its cache key, and answers null past the document or for an unknown source", async () => {
    const first = await registry.resolvePage(1, list);
    expect(first?.page.pageNumber).toBe(1);
    expect(first?.cacheKey).toBe("src-1-p1");
    expect(await registry.resolvePage(2, list)).toBeNull();
    expect(await registry.resolvePage(3, list)).toBeNull();
    expect(await registry.resolvePage(4, list)).toBeNull();
  });

  it("takes the primary document from the first page's source, else the first registered", () => {
    registry.setCurrentPageList([{ id: "src-2-p1", sourceId: "src-2", sourcePage: 1, rotate: 0 }]);
    expect(registry.primaryDocument()?.numPages).toBe(2);
    registry.setCurrentPageList("not a list");
    expect(registry.getCurrentPageList()).toEqual([]);
    expect(registry.primaryDocument()?.numPages).toBe(3);
  });

  it("forgets everything in destroyAllDocuments, the waiting renders and cached pictures too", async () => {
    registry.setCurrentPageList(list);
    await registry.measureBasePageSize();
    const picture = { width: 1, height: 1, closed: false, close() { this.closed = true; } };
    caches.putThumb("src-1-p1", picture as unknown as ImageBitmap, 1);
    // Three running renders hold the queue, so the fourth waits.
    const hold = new Promise<void>(() => {});
    for (let i = 0; i < 3; i += 1) void queue.enqueueRender({ key: `run-${i}`, pageNumber: 1, kind: "main", fn: () => hold });
    await Promise.resolve();
    const waiting = queue.enqueueRender({ key: "waiting", pageNumber: 1, kind: "thumb", fn: async () => null });
    await registry.destroyAllDocuments();
    expect(registry.primaryDocument()).toBeNull();
    expect(registry.getCurrentPageList()).toEqual([]);
    expect(registry.getBasePageSize()).toBeNull();
    expect(destroyed.sort()).toEqual(["doc-2", "doc-3"]);
    await expect(waiting).rejects.toMatchObject({ name: "RenderCancelled", message: "cleared" });
    expect(picture.closed).toBe(true);
    expect(caches.getThumb("src-1-p1")).toBeNull();
  });
});

describe("viewports and base size", () => {
  it("adds the entry's quarter turns to the page's own rotation", async () => {
    await registry.syncDocuments([source("src-1", 101)]);
    const entry = { id: "src-1-p1", sourceId: "src-1", sourcePage: 1, rotate: 270 };
    const resolved = await registry.resolvePage(1, [entry]);
    expect(registry.pageViewport(resolved!.page, entry, 2).rotation).toBe(0);
    expect(registry.pageViewport(resolved!.page, { ...entry, rotate: 90 }, 1).rotation).toBe(180);
  });

  it("measures page 1 with its own rotation only", async () => {
    await registry.syncDocuments([source("src-1", 101)]);
    registry.setCurrentPageList([{ id: "src-1-p1", sourceId: "src-1", sourcePage: 1, rotate: 90 }]);
    expect(await registry.measureBasePageSize()).toEqual({ width: 792, height: 612 });
    registry.resetBasePageSize();
    expect(registry.getBasePageSize()).toBeNull();
    registry.setCurrentPageList([]);
    await registry.measureBasePageSize();
    expect(registry.getBasePageSize()).toBeNull();
  });
});
