// Where a page is drawn inside its slot: every slot has page 1's size, and
// a page of another size or shape is scaled to fit the slot, keeping its
// own proportions, and centred in it.

export interface Size {
  width: number;
  height: number;
}

/** The page box inside its slot, in CSS pixels from the slot's top left
 * corner; `scale` is CSS pixels per PDF unit of the page. */
export interface PageBox {
  left: number;
  top: number;
  width: number;
  height: number;
  scale: number;
}

/** Within this many CSS pixels a page fills its slot exactly. */
const slotSnapPx = 0.5;

/** `own` is the page's size at scale 1 with its rotation applied; without
 * it (not yet read) the page box is the slot at the layout scale. */
export function fitPageBox(slot: Size, own: Size | null, layoutScale: number): PageBox {
  const whole = { left: 0, top: 0, width: slot.width, height: slot.height, scale: layoutScale };
  if (!own || !(own.width > 0) || !(own.height > 0)) return whole;
  const scale = Math.min(slot.width / own.width, slot.height / own.height);
  if (!(scale > 0) || !Number.isFinite(scale)) return whole;
  const width = own.width * scale;
  const height = own.height * scale;
  if (Math.abs(width - slot.width) < slotSnapPx && Math.abs(height - slot.height) < slotSnapPx) return whole;
  return { left: (slot.width - width) / 2, top: (slot.height - height) / 2, width, height, scale };
}
