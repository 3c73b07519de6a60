// pdf.js reads a page's text by iterating a ReadableStream with for await.
// WebKitGTK's streams cannot be iterated yet; there a stream is given the
// standard iterator, which reads it through its own reader.

type IterableStream = ReadableStream & { [Symbol.asyncIterator]?: () => AsyncIterator<unknown> };

async function* readAll(this: ReadableStream): AsyncGenerator<unknown, void, undefined> {
  const reader = this.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      yield value;
    }
  } finally {
    reader.releaseLock();
  }
}

export function ensureStreamIteration(): void {
  if (typeof ReadableStream !== "function") return;
  const prototype = ReadableStream.prototype as IterableStream;
  if (typeof prototype[Symbol.asyncIterator] === "function") return;
  Object.defineProperty(prototype, Symbol.asyncIterator, { value: readAll, configurable: true, writable: true });
}
