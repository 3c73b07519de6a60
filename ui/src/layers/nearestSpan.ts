// Which text span of a layer is nearest to a point: the spans are grouped
// into lines, the line for the point is found, then the span in it.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function median(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

interface Measured {
  index: number;
  box: Box;
  middle: number;
}

interface Line {
  top: number;
  bottom: number;
  middle: number;
  members: Measured[];
}

function lineFor(lines: Line[], y: number, tolerance: number): Line {
  if (y < lines[0].top) return lines[0];
  if (y > lines[lines.length - 1].bottom) return lines[lines.length - 1];
  const slack = 0.3 * tolerance;
  const inside = lines.find((line) => y >= line.top - slack && y <= line.bottom + slack);
  if (inside) return inside;
  let nearest = lines[0];
  for (const line of lines) {
    if (Math.abs(line.middle - y) < Math.abs(nearest.middle - y)) nearest = line;
  }
  return nearest;
}

/** The index of the box nearest to (x, y), or −1 without boxes. */
export function nearestSpanIndex(boxes: readonly Box[], x: number, y: number): number {
  if (boxes.length === 0) return -1;
  const measured: Measured[] = boxes.map((box, index) => ({ index, box, middle: (box.top + box.bottom) / 2 }));
  const heights = boxes.map((box) => Math.max(1, box.bottom - box.top));
  const tolerance = Math.max(0.55 * (median(heights) || heights[0]), 4);

  const ordered = [...measured].sort((a, b) => a.middle - b.middle || a.box.left - b.box.left);
  const lines: Line[] = [];
  for (const item of ordered) {
    const line = lines.find((candidate) => Math.abs(candidate.middle - item.middle) <= tolerance);
    if (line) {
      line.members.push(item);
      line.top = Math.min(line.top, item.box.top);
      line.bottom = Math.max(line.bottom, item.box.bottom);
      line.middle = line.members.reduce((sum, member) => sum + member.middle, 0) / line.members.length;
    } else {
      lines.push({ top: item.box.top, bottom: item.box.bottom, middle: item.middle, members: [item] });
    }
  }
  lines.sort((a, b) => a.middle - b.middle);

  const members = [...lineFor(lines, y, tolerance).members].sort((a, b) => a.box.left - b.box.left);
  const first = members[0];
  const last = members[members.length - 1];
  if (x <= first.box.left) return first.index;
  if (x >= last.box.right) return last.index;
  const hit = members.find((member) => member.box.left <= x && x <= member.box.right);
  if (hit) return hit.index;
  let best = first;
  let bestDistance = Infinity;
  for (const member of members) {
    const distance = Math.min(Math.abs(x - member.box.left), Math.abs(x - member.box.right));
    if (distance < bestDistance) {
      best = member;
      bestDistance = distance;
    }
  }
  return best.index;
}

/** The text offset for x in a span whose text could not be hit directly:
 * the start within the first fifth, the end within the last fifth, else in
 * proportion. */
export function offsetForX(x: number, left: number, width: number, length: number): number {
  if (x <= left + 0.2 * width) return 0;
  if (x >= left + width - 0.2 * width) return length;
  const offset = Math.round(((x - left) / Math.max(width, 1)) * length);
  return Math.min(length, Math.max(0, offset));
}
