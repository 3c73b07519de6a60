import { afterEach, describe, expect, it } from "vitest";
import { ensureStreamIteration } from "./streamIteration";

const native = Object.getOwnPropertyDescriptor(ReadableStream.prototype, Symbol.asyncIterator);

afterEach(() => {
  if (native) Object.defineProperty(ReadableStream.prototype, Symbol.asyncIterator, native);
});

describe("ensureStreamIteration", () => {
  it("lets for await read a stream where the webview's streams cannot be iterated", async () => {
    delete (ReadableStream.prototype as { [Symbol.asyncIterator]?: unknown })[Symbol.asyncIterator];
    ensureStreamIteration();
    const stream = new ReadableStream({
      start(controller) {
        controller.enqueue("a");
        controller.enqueue("b");
        controller.close();
      },
    });
    const chunks: unknown[] = [];
    for await (const chunk of stream as unknown as AsyncIterable<unknown>) chunks.push(chunk);
    expect(chunks).toEqual(["a", "b"]);
    expect(stream.locked).toBe(false);
  });

  it("keeps the webview's own iterator", () => {
    ensureStreamIteration();
    expect(Object.getOwnPropertyDescriptor(ReadableStream.prototype, Symbol.asyncIterator)).toEqual(native);
  });
});
