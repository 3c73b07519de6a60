// Marks the chosen search match on its page, with a frame that pulses for a
// moment after each new choice.
import { useEffect, useState } from "react";
import { boundingBox } from "../edits/highlightEntries";
import type { ResolvedHit } from "./resolveHit";
import "./searchHit.css";

export interface SearchHitLayerProps {
  pageNumber: number;
  /** The page slot's size in CSS pixels. */
  width: number;
  height: number;
  hit: ResolvedHit;
}

export const pulseMs = 1600;

const frameShadow = "0 0 0 3px rgba(234, 179, 8, 0.95), 0 0 0 6px rgba(15, 23, 42, 0.55), 0 0 18px rgba(234, 179, 8, 0.55)";

export function SearchHitLayer({ width, height, hit }: SearchHitLayerProps) {
  const [pulsing, setPulsing] = useState(true);
  useEffect(() => {
    setPulsing(true);
    const timer = setTimeout(() => setPulsing(false), pulseMs);
    return () => clearTimeout(timer);
  }, [hit.id, hit.index, hit.pageNumber]);

  const box = boundingBox(hit.rects);
  return (
    <div className="sm-search-hits contents" aria-hidden="true">
      {hit.rects.map((rect, i) => (
        <div
          key={i}
          data-search-mark
          className="pointer-events-none absolute z-[4] rounded-[2px] mix-blend-multiply"
          style={{
            left: rect.x * width,
            top: rect.y * height,
            width: Math.max(2, rect.w * width),
            height: Math.max(2, rect.h * height),
            background: "rgba(250, 204, 21, 0.55)",
          }}
        />
      ))}
      {box && (
        <div
          data-search-frame
          className={`pointer-events-none absolute z-[5] rounded-md ${pulsing ? "sm-search-hit-pulse" : ""}`}
          style={{
            left: Math.max(0, box.x * width - 4),
            top: Math.max(0, box.y * height - 4),
            width: box.w * width + 8,
            height: box.h * height + 8,
            boxShadow: frameShadow,
            background: "rgba(250, 204, 21, 0.12)",
          }}
        />
      )}
    </div>
  );
}
