// Turning edits with their page: quarter turns clockwise in page fractions,
// origin top left.
import type { EditSnapshot, InkPoint, NormRect } from "./types";

export function rotatePointCw<T extends InkPoint>(p: T): T {
  return { ...p, x: 1 - p.y, y: p.x };
}

export function rotateRectCw<T extends NormRect>(r: T): T {
  return { ...r, x: 1 - r.y - r.h, y: r.x, w: r.h, h: r.w };
}

/** The rectangle turned by a rotation in degrees (whole quarter turns). */
export function rotateRectBy<T extends NormRect>(r: T, degrees: number): T {
  const turns = Math.floor((((degrees % 360) + 360) % 360) / 90);
  let out = { ...r };
  for (let i = 0; i < turns; i += 1) out = rotateRectCw(out);
  return out;
}

const box = (r: NormRect): NormRect => ({ x: r.x, y: r.y, w: r.w, h: r.h });

/** The edits on the given positions turned a quarter turn clockwise; the
 * others kept as they are. */
export function rotateEditsOnPages(snapshot: EditSnapshot, positions: readonly number[]): EditSnapshot {
  if (positions.length === 0) return snapshot;
  const on = (entry: { pageNumber: number }) => positions.includes(entry.pageNumber);
  return {
    textBoxes: snapshot.textBoxes.map((e) => (on(e) ? rotateRectCw(e) : e)),
    highlights: snapshot.highlights.map((e) => {
      if (!on(e)) return e;
      const rects = (Array.isArray(e.rects) && e.rects.length > 0 ? e.rects : [box(e)]).map((r) =>
        rotateRectCw(box(r)),
      );
      return { ...e, rects, ...rects[0] };
    }),
    redactions: snapshot.redactions.map((e) => (on(e) ? rotateRectCw(e) : e)),
    signatures: snapshot.signatures.map((e) =>
      on(e) ? { ...rotateRectCw(e), strokes: e.strokes.map((stroke) => stroke.map(rotatePointCw)) } : e,
    ),
    images: snapshot.images.map((e) => (on(e) ? rotateRectCw(e) : e)),
  };
}
