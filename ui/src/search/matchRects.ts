// The rectangles of one match on its page, in fractions of the page as
// displayed, computed from the page's text content at scale 1.
import type { NormRect } from "../edits/types";
import { rotateRectBy } from "../edits/rotation";
import { lowerRangeToText, normalizeQuery, type TextContentLike, type TextItemLike } from "./normalize";
import { buildPageTextMap } from "./pageTextMap";

/** The unrotated page box of a pdf.js viewport. */
export interface RawDims {
  pageWidth: number;
  pageHeight: number;
  pageX: number;
  pageY: number;
}

export interface HitViewport {
  rawDims?: unknown;
  rotation?: number;
}

type Matrix = readonly number[];

function multiply(m1: Matrix, m2: Matrix): number[] {
  return [
    m1[0] * m2[0] + m1[2] * m2[1],
    m1[1] * m2[0] + m1[3] * m2[1],
    m1[0] * m2[2] + m1[2] * m2[3],
    m1[1] * m2[2] + m1[3] * m2[3],
    m1[0] * m2[4] + m1[2] * m2[5] + m1[4],
    m1[1] * m2[4] + m1[3] * m2[5] + m1[5],
  ];
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The box of characters from..to of a text item, in fractions of the
 * unrotated page. The characters run along the item's own angle, from its
 * baseline 0.8 of the font height up and 0.2 down: the box holds the four
 * corners of that turned strip, so a turned item's mark lies over it (for
 * quarter turns exactly). */
export function itemRangeRect(item: TextItemLike, rawDims: RawDims, from: number, to: number): NormRect | null {
  const { pageWidth: W, pageHeight: H, pageX: X, pageY: Y } = rawDims;
  if (!(W > 0) || !(H > 0) || !Array.isArray(item.transform) || item.transform.length < 6) return null;
  const t = multiply([1, 0, 0, -1, -X, Y + H], item.transform);
  const fh = Math.hypot(t[2], t[3]) || 12;
  const ascent = 0.8 * fh;
  const angle = Math.atan2(t[1], t[0]);
  const straight = Math.abs(angle) < 0.000001;
  const cos = straight ? 1 : Math.cos(angle);
  const sin = straight ? 0 : Math.sin(angle);

  const length = item.str.length;
  const iw = (item.width ?? 0) > 0 ? item.width! : fh * Math.max(1, 0.45 * length);
  const n = Math.max(1, length);
  const a = clamp(from, 0, n);
  const b = clamp(to, a, n);
  const start = (iw * a) / n;
  const end = start + Math.max((iw * (b - a)) / n, 0.2 * fh);

  // Along the baseline by `along`, up from it by `rise`; up is (sin, −cos)
  // on the page with its y axis pointing down.
  const xs: number[] = [];
  const ys: number[] = [];
  for (const along of [start, end]) {
    for (const rise of [ascent, ascent - fh]) {
      xs.push(t[4] + along * cos + rise * sin);
      ys.push(t[5] + along * sin - rise * cos);
    }
  }
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  return {
    x: clamp(left / W, 0, 1),
    y: clamp(top / H, 0, 1),
    w: clamp((Math.max(...xs) - left) / W, 0.002, 1),
    h: clamp((Math.max(...ys) - top) / H, 0.002, 1),
  };
}

/** Joins the pieces of one line that follow each other. */
export function mergeLineRects(rects: readonly NormRect[]): NormRect[] {
  if (rects.length < 2) return [...rects];
  const sorted = [...rects].sort((a, b) => a.y - b.y || a.x - b.x);
  const kept: NormRect[] = [];
  for (const r of sorted) {
    const last = kept.at(-1);
    if (
      last &&
      Math.abs(r.y - last.y) < 0.004 &&
      Math.abs(r.h - last.h) < 0.006 &&
      r.x <= last.x + last.w + 0.01
    ) {
      const right = Math.max(last.x + last.w, r.x + r.w);
      last.x = Math.min(last.x, r.x);
      last.w = right - last.x;
      last.h = Math.max(last.h, r.h);
    } else {
      kept.push({ ...r });
    }
  }
  return kept;
}

function rawDimsOf(viewport: HitViewport): RawDims | null {
  const dims = viewport.rawDims as Partial<RawDims> | undefined;
  if (!dims || typeof dims !== "object") return null;
  return {
    pageWidth: Number(dims.pageWidth),
    pageHeight: Number(dims.pageHeight),
    pageX: Number(dims.pageX ?? 0),
    pageY: Number(dims.pageY ?? 0),
  };
}

/** The rectangles of the occurrence of the query at `index` of the page's
 * lower-case text (else its first occurrence), turned with the view. */
export function matchRects(content: TextContentLike, query: string, index: number, viewport: HitViewport): NormRect[] {
  const q = normalizeQuery(query);
  const dims = rawDimsOf(viewport);
  if (q === "" || !dims) return [];
  const map = buildPageTextMap(content);
  let start = Math.trunc(Number(index));
  if (!(start >= 0 && start <= map.textLower.length) || !map.textLower.startsWith(q, start)) {
    start = map.textLower.indexOf(q);
    if (start < 0) return [];
  }
  // The match as characters of the page text, which the lowering may have
  // made longer ("İ" lowers to two characters).
  const [from, to] = lowerRangeToText(map.text, map.textLower, start, start + q.length);

  const seen = new Map<number, number>();
  const ranges = new Map<number, { first: number; last: number }>();
  for (let i = 0; i < map.text.length; i += 1) {
    const item = map.charToItem[i];
    if (map.text[i] === " " && i > 0 && map.charToItem[i - 1] !== item) continue;
    const local = seen.get(item) ?? 0;
    seen.set(item, local + 1);
    if (i < from || i >= to) continue;
    const range = ranges.get(item);
    if (range) range.last = local;
    else ranges.set(item, { first: local, last: local });
  }

  const pieces: NormRect[] = [];
  for (const [item, { first, last }] of ranges) {
    const rect = itemRangeRect(map.items[item], dims, first, last + 1);
    if (rect) pieces.push(rect);
  }
  const merged = mergeLineRects(pieces);
  const rotation = Number(viewport.rotation) || 0;
  return rotation === 0 ? merged : merged.map((r) => rotateRectBy(r, rotation));
}
