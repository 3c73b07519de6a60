import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

/** A stand-in pdf.js document of 612 × 792 pages that records its renders. */
const renders: { page: number; width: number; height: number; intent: string; annotationMode: number }[] = [];
let pageCount = 500;

vi.mock("pdfjs-dist", () => ({
  AnnotationMode: { DISABLE: 0 },
  getDocument: () => ({
    promise: Promise.resolve({
      numPages: pageCount,
      loadingTask: { destroyed: false },
      destroy: async () => undefined,
      getPage: async (n: number) => ({
        rotate: 0,
        getViewport: ({ scale, rotation }: { scale: number; rotation: number }) => {
          const turned = rotation % 180 !== 0;
          return { width: (turned ? 792 : 612) * scale, height: (turned ? 612 : 792) * scale, rotation, scale };
        },
        render: (params: { viewport: { width: number; height: number }; intent: string; annotationMode: number }) => {
          renders.push({ page: n, ...params.viewport, intent: params.intent, annotationMode: params.annotationMode });
          return { promise: Promise.resolve() };
        },
      }),
    }),
  }),
}));

vi.mock("./renderQueue", async (importOriginal) => {
  const real = await importOriginal<typeof import("./renderQueue")>();
  return { ...real, enqueueRender: vi.fn(real.enqueueRender) };
});

class FakeCanvas {
  constructor(
    public width: number,
    public height: number,
  ) {}
  getContext() {
    return { fillStyle: "", fillRect() {} };
  }
}

const registry = await import("../model/registry");
const { makePageEntries, rotateSelected } = await import("../model/pageList");
const { clearBitmaps, getThumb, putThumb } = await import("./bitmapCache");
const renderQueue = await import("./renderQueue");
const enqueueSpy = vi.mocked(renderQueue.enqueueRender);
const { paintThumb, renderThumbnail, thumbWave } = await import("./thumbnails");

const source = { id: "src-1", name: "a.pdf", path: "/a.pdf", data: new Uint8Array([1]) };

function useAgent(userAgent: string, devicePixelRatio: number) {
  vi.stubGlobal("navigator", { userAgent });
  vi.stubGlobal("devicePixelRatio", devicePixelRatio);
}

beforeEach(async () => {
  renders.length = 0;
  pageCount = 500;
  await registry.destroyAllDocuments();
  await registry.syncDocuments([source]);
  registry.setCurrentPageList(makePageEntries("src-1", pageCount));
  vi.stubGlobal("OffscreenCanvas", FakeCanvas);
  vi.stubGlobal("document", { createElement: () => new FakeCanvas(0, 0) });
  vi.stubGlobal("createImageBitmap", async (canvas: FakeCanvas) => ({
    width: canvas.width,
    height: canvas.height,
    close() {},
  }));
  useAgent("Mozilla/5.0 (X11; Linux x86_64)", 1);
});

afterEach(() => {
  renderQueue.clearRenderQueue();
  clearBitmaps();
  vi.unstubAllGlobals();
});

describe("renderThumbnail", () => {
  it.each([
    { agent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", ratio: 1.5, width: 648 },
    { agent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", ratio: 1, width: 432 },
    { agent: "Mozilla/5.0 (X11; Linux x86_64)", ratio: 1, width: 324 },
    { agent: "Mozilla/5.0 (X11; Linux x86_64)", ratio: 0.5, width: 324 },
    { agent: "Mozilla/5.0 (Macintosh)", ratio: 2, width: 648 },
  ])("renders $width pixels wide for $agent at ratio $ratio", async ({ agent, ratio, width }) => {
    useAgent(agent, ratio);
    const entry = await renderThumbnail(1);
    expect(entry?.bitmap.width).toBe(width);
    expect(entry?.bitmap.height).toBe(Math.round((width * 792) / 612));
    expect(renders[0]).toMatchObject({ intent: "print", annotationMode: 0 });
  });

  it("stores a page turned by 90 degrees under its own key with the turned aspect", async () => {
    const list = rotateSelected(makePageEntries("src-1", 3), new Set(["src-1-p2"]));
    const entry = await renderThumbnail(2, list);
    expect(entry?.aspect).toBeCloseTo(792 / 612);
    expect(getThumb("src-1-p2:r90")).toBe(entry);
    expect(getThumb("src-1-p2")).toBeNull();
  });

  it("answers a cached thumbnail without rendering, and null for a position without a page", async () => {
    putThumb("src-1-p3", { width: 1, height: 1, close() {} } as unknown as ImageBitmap, 0.5);
    expect((await renderThumbnail(3))?.aspect).toBe(0.5);
    expect(await renderThumbnail(501)).toBeNull();
    const beyond = [{ id: "src-1-p900", sourceId: "src-1", sourcePage: 900, rotate: 0 }];
    expect(await renderThumbnail(1, beyond)).toBeNull();
    expect(renders).toEqual([]);
  });
});

describe("thumbWave", () => {
  const queuedPositions = () => enqueueSpy.mock.calls.map(([request]) => request.pageNumber);
  beforeEach(() => {
    enqueueSpy.mockClear();
  });

  it("queues pages 1 to 201 in order from page 1 of a 500-page document", async () => {
    thumbWave(1, 500);
    expect(queuedPositions()).toEqual(Array.from({ length: 201 }, (_, i) => i + 1));
    expect(enqueueSpy.mock.calls[0][0]).toMatchObject({ key: "thumb:src-1-p1", kind: "thumb" });
  });

  it("queues outward from page 300, down to 100 and up to 500", () => {
    thumbWave(300, 500);
    const positions = queuedPositions();
    expect(positions.slice(0, 5)).toEqual([300, 299, 301, 298, 302]);
    expect(positions).toHaveLength(401);
    expect(Math.min(...positions)).toBe(100);
    expect(Math.max(...positions)).toBe(500);
    expect(renderQueue.getRenderFocus()).toBe(300);
  });

  it("skips cached thumbnails and keys already queued, and does nothing without a document", async () => {
    putThumb("src-1-p2", { width: 1, height: 1, close() {} } as unknown as ImageBitmap, 1);
    thumbWave(1, 3, 200);
    expect(queuedPositions()).toEqual([1, 3]);
    enqueueSpy.mockClear();
    thumbWave(1, 5, 200);
    expect(queuedPositions()).toEqual([4, 5]);
    await registry.destroyAllDocuments();
    enqueueSpy.mockClear();
    thumbWave(1, 5, 200);
    expect(enqueueSpy).not.toHaveBeenCalled();
  });
});

describe("paintThumb", () => {
  function canvasIn(box: { width: number; height: number } | null) {
    const drawn: unknown[][] = [];
    const context = {
      fillStyle: "",
      imageSmoothingEnabled: true,
      imageSmoothingQuality: "low",
      fillRect() {},
      drawImage: (...args: unknown[]) => drawn.push(args),
    };
    const canvas = {
      width: 300,
      height: 150,
      style: { width: "", height: "" },
      parentElement: box && { getBoundingClientRect: () => box },
      getContext: () => context as unknown as RenderingContext,
    };
    return { canvas, context, drawn };
  }
  const thumbOf = (width: number, height: number, aspect = width / height) => ({
    bitmap: { width, height, close() {} } as unknown as ImageBitmap,
    aspect,
  });

  it("sizes the canvas of a 108 × 140 box to 162 × 210 pixels at ratio 1.5 and smooths a larger picture", () => {
    vi.stubGlobal("devicePixelRatio", 1.5);
    const { canvas, context, drawn } = canvasIn({ width: 108, height: 140 });
    expect(paintThumb(canvas, thumbOf(648, 838))).toBe(true);
    expect([canvas.width, canvas.height]).toEqual([162, 210]);
    expect(canvas.style).toEqual({ width: "100%", height: "100%" });
    expect(context.imageSmoothingEnabled).toBe(true);
    expect(context.imageSmoothingQuality).toBe("high");
    expect(drawn[0].slice(1)).toEqual([0, 0, 162, 210]);
  });

  it.each([
    { name: "no parent box", box: null, ratio: 1, size: [108, 140] },
    { name: "an empty parent box", box: { width: 0, height: 0 }, ratio: 5, size: [324, 419] },
  ])("falls back to 108 wide and the aspect for $name", ({ box, ratio, size }) => {
    vi.stubGlobal("devicePixelRatio", ratio);
    const { canvas } = canvasIn(box);
    expect(paintThumb(canvas, thumbOf(100, 100, 612 / 792))).toBe(true);
    expect([canvas.width, canvas.height]).toEqual(size);
  });

  it("draws without smoothing when the picture is at most 5 % larger, and refuses without a picture", () => {
    const { canvas, context } = canvasIn({ width: 108, height: 140 });
    expect(paintThumb(canvas, thumbOf(113, 147))).toBe(true);
    expect(context.imageSmoothingEnabled).toBe(false);
    expect(paintThumb(canvas, null)).toBe(false);
    expect(paintThumb(null, thumbOf(1, 1))).toBe(false);
  });
});
