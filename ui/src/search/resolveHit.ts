// Turning the chosen search match into rectangles on its page.
import { useEffect, useRef, useState } from "react";
import type { NormRect } from "../edits/types";
import { pageViewport, resolvePage } from "../model/registry";
import type { PageEntry, SearchHit } from "../model/types";
import type { Size } from "../viewer/pageBox";
import { matchRects } from "./matchRects";

export interface ResolvedHit {
  id: string;
  pageNumber: number;
  query: string;
  index: number;
  rects: NormRect[];
  /** The page's size as shown (its rotation and quarter turns applied), at scale 1. */
  pageSize: Size;
}

/** The hit with its rectangles, or null when its page does not resolve. */
export async function resolveSearchHit(hit: SearchHit, pageList: PageEntry[]): Promise<ResolvedHit | null> {
  if (!hit.query || !(hit.pageNumber >= 1)) return null;
  const resolved = await resolvePage(hit.pageNumber, pageList);
  if (!resolved) return null;
  const content = await resolved.page.getTextContent();
  const viewport = pageViewport(resolved.page, resolved.entry, 1);
  const rects = matchRects(content, hit.query, hit.index, viewport);
  const pageSize = { width: viewport.width, height: viewport.height };
  return { id: hit.id, pageNumber: hit.pageNumber, query: hit.query, index: hit.index, rects, pageSize };
}

export interface SearchHitOptions {
  /** The page list of the moment. */
  pageList: () => PageEntry[];
  /** Scrolls the view so that the resolved hit shows. */
  scrollToHit: (hit: ResolvedHit) => void;
}

/** Follows the chosen hit: a newer hit supersedes the look-up in progress,
 * a failure clears the resolved hit. The previous hit stays until the new
 * one is resolved. */
export function useResolvedSearchHit(searchHit: SearchHit | null | undefined, options: SearchHitOptions): ResolvedHit | null {
  const [resolved, setResolved] = useState<ResolvedHit | null>(null);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  useEffect(() => {
    let superseded = false;
    if (!searchHit || !searchHit.query || !(searchHit.pageNumber >= 1)) {
      setResolved(null);
      return;
    }
    resolveSearchHit(searchHit, optionsRef.current.pageList())
      .then((hit) => {
        if (superseded) return;
        setResolved(hit);
        if (hit) optionsRef.current.scrollToHit(hit);
      })
      .catch(() => {
        if (!superseded) setResolved(null);
      });
    return () => {
      superseded = true;
    };
  }, [searchHit]);

  return resolved;
}
