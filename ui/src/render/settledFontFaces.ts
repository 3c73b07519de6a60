// pdf.js waits on each of its font faces' `loaded` promise. In WebKitGTK
// that promise, once asked for, keeps its face, and with it the font's
// data, alive as long as the page lives, and so every font of every
// document opened stays in memory. A face made from data has settled by the
// time it is made; its `loaded` is then answered with a promise of our own
// and the webview's is never asked for. A face still loading keeps the
// webview's.

type LoadedGetter = (this: FontFace) => Promise<FontFace>;

function settledOr(native: LoadedGetter): LoadedGetter {
  return function loaded(this: FontFace) {
    return this.status === "loaded" ? Promise.resolve(this) : native.call(this);
  };
}

export function ensureSettledFontFaces(): void {
  if (typeof FontFace !== "function") return;
  const prototype = FontFace.prototype;
  const loaded = Object.getOwnPropertyDescriptor(prototype, "loaded");
  if (!loaded?.get) return;
  Object.defineProperty(prototype, "loaded", { ...loaded, get: settledOr(loaded.get as LoadedGetter) });
  const load = prototype.load as LoadedGetter;
  Object.defineProperty(prototype, "load", {
    value: settledOr(load),
    configurable: true,
    writable: true,
  });
}
