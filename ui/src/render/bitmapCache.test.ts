import { beforeEach, describe, expect, it, vi } from "vitest";
import { makePageEntries, rotateSelected } from "../model/pageList";
import {
  cacheSizes,
  clearBitmaps,
  evictBitmaps,
  getAnyPageBitmap,
  getPageBitmap,
  getThumb,
  isBitmapClosed,
  putPageBitmap,
  putThumb,
  subscribeCache,
  type Bitmap,
} from "./bitmapCache";

interface FakeBitmap {
  name: string;
  closed: boolean;
  width: number;
  height: number;
  close(): void;
}

function bitmap(name: string): FakeBitmap & Bitmap {
  const fake: FakeBitmap = {
    name,
    closed: false,
    width: 10,
    height: 10,
    close() {
      this.closed = true;
    },
  };
  return fake as FakeBitmap & Bitmap;
}

const pages = (count: number) => makePageEntries("src-1", count);
const keyOf = (position: number) => `src-1-p${position}`;

beforeEach(() => clearBitmaps());

describe("storing pictures", () => {
  it("closes a replaced picture, tells every listener and survives a failing one", () => {
    const heard: string[] = [];
    const stopFailing = subscribeCache(() => {
      throw new Error("listener broke");
    });
    const stop = subscribeCache((key, kind) => heard.push(`${kind} ${key}`));
    const first = bitmap("first");
    const second = bitmap("second");
    putThumb("a", first, 0.5);
    putThumb("a", first, 0.5);
    expect(first.closed).toBe(false);
    putThumb("a", second, 0.5);
    expect(first.closed).toBe(true);
    expect(isBitmapClosed(first)).toBe(true);
    putPageBitmap("a", bitmap("page"), { width: 10, height: 10, scaleKey: "1.000" });
    expect(heard).toEqual(["thumb a", "thumb a", "thumb a", "main a"]);
    stop();
    stopFailing();
    putThumb("b", bitmap("b"), 1);
    expect(heard).toHaveLength(4);
  });

  it("answers a page bitmap at its own scale only, or at any scale when asked", () => {
    const picture = bitmap("p");
    putPageBitmap("a", picture, { width: 600, height: 800, scaleKey: "1.250" });
    expect(getPageBitmap("a", "1.250")?.bitmap).toBe(picture);
    expect(getPageBitmap("a", "1.500")).toBeNull();
    expect(getAnyPageBitmap("a")).toMatchObject({ width: 600, height: 800, scaleKey: "1.250" });
    expect(getAnyPageBitmap("missing")).toBeNull();
    expect(getThumb(null)).toBeNull();
  });

  it("closes every picture of both caches when cleared", () => {
    const thumb = bitmap("t");
    const page = bitmap("p");
    putThumb("a", thumb, 1);
    putPageBitmap("a", page, { width: 1, height: 1, scaleKey: "1.000" });
    clearBitmaps();
    expect([thumb.closed, page.closed]).toEqual([true, true]);
    expect(cacheSizes()).toEqual({ thumbs: 0, pages: 0 });
  });
});

describe("evictBitmaps", () => {
  it("closes the 6 page bitmaps farthest from the centre when 30 lie within the radius", () => {
    const list = pages(100);
    const pictures = new Map<number, FakeBitmap>();
    // Pages 36 to 65 around the centre 50, stored in a shuffled order.
    for (const position of [50, 36, 65, 49, 51, ...Array.from({ length: 30 }, (_, i) => 36 + i)]) {
      if (pictures.has(position)) continue;
      const picture = bitmap(`p${position}`);
      pictures.set(position, picture);
      putPageBitmap(keyOf(position), picture, { width: 1, height: 1, scaleKey: "1.000" });
    }
    evictBitmaps(50, 200, 401, 24, list);
    const closed = [...pictures].filter(([, p]) => p.closed).map(([position]) => position);
    // Distances 15 (65), 14 (36, 64), 13 (37, 63), then 12, where 38 was stored before 62.
    expect(closed.sort((a, b) => a - b)).toEqual([36, 37, 38, 63, 64, 65]);
    expect(cacheSizes().pages).toBe(24);
  });

  it("breaks equal distances in cache order", () => {
    const list = pages(20);
    for (const position of [12, 8, 10, 9, 11]) {
      putPageBitmap(keyOf(position), bitmap(`p${position}`), { width: 1, height: 1, scaleKey: "1.000" });
    }
    evictBitmaps(10, 200, 401, 4, list);
    expect(getAnyPageBitmap(keyOf(12))).toBeNull();
    expect(getAnyPageBitmap(keyOf(8))).not.toBeNull();
  });

  it.each([
    { name: "a page outside the radius", list: pages(500), centre: 1, position: 202, kept: false },
    { name: "a page at the radius", list: pages(500), centre: 1, position: 201, kept: true },
    { name: "a page no longer in the list", list: pages(5), centre: 1, position: 6, kept: false },
    { name: "any page without a list", list: undefined, centre: 1, position: 1, kept: false },
  ])("drops the pictures of $name: kept $kept", ({ list, centre, position, kept }) => {
    const thumb = bitmap("t");
    const page = bitmap("p");
    putThumb(keyOf(position), thumb, 1);
    putPageBitmap(keyOf(position), page, { width: 1, height: 1, scaleKey: "1.000" });
    evictBitmaps(centre, 200, 401, 24, list);
    expect([thumb.closed, page.closed]).toEqual([!kept, !kept]);
  });

  it("keeps the thumbnail of a rotated page under its own key while it is within the radius", () => {
    let list = pages(300);
    list = rotateSelected(list, new Set([keyOf(150)]));
    const key = `${keyOf(150)}:r90`;
    const picture = bitmap("rotated");
    putThumb(key, picture, 792 / 612);
    putThumb(keyOf(150), bitmap("unrotated"), 612 / 792);
    evictBitmaps(1, 200, 401, 24, list);
    expect(getThumb(key)?.bitmap).toBe(picture);
    expect(getThumb(keyOf(150))).toBeNull();
    evictBitmaps(300, 100, 401, 24, list);
    expect(picture.closed).toBe(true);
  });

  it("cuts the thumbnails down to their maximum, farthest first", () => {
    const list = pages(600);
    for (let position = 1; position <= 450; position += 1) putThumb(keyOf(position), bitmap(`t${position}`), 1);
    evictBitmaps(1, 600, 401, 24, list);
    expect(cacheSizes().thumbs).toBe(401);
    expect(getThumb(keyOf(401))).not.toBeNull();
    expect(getThumb(keyOf(402))).toBeNull();
  });

  it("ignores a picture that fails to close", () => {
    const stubborn = { width: 1, height: 1, close: vi.fn(() => { throw new Error("gone"); }) } as unknown as Bitmap;
    putThumb("x", stubborn, 1);
    expect(() => evictBitmaps(1, 200, 401, 24, [])).not.toThrow();
    expect(getThumb("x")).toBeNull();
  });
});
