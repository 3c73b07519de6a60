// The value tables that constrain the styles of text boxes and highlights,
// and the rules that coerce anything else into them.

export interface TextSizeEntry {
  id: string;
  label: string;
  fontPx: number;
  defaultCssH: number;
}

export const textSizes: readonly TextSizeEntry[] = [
  { id: "xs", label: "XS", fontPx: 10, defaultCssH: 22 },
  { id: "s", label: "S", fontPx: 13, defaultCssH: 28 },
  { id: "m", label: "M", fontPx: 16, defaultCssH: 36 },
  { id: "l", label: "L", fontPx: 22, defaultCssH: 48 },
  { id: "xl", label: "XL", fontPx: 32, defaultCssH: 64 },
];

export interface TextColorEntry {
  id: string;
  label: string;
  hex: string;
}

export const textColors: readonly TextColorEntry[] = [
  { id: "black", label: "Black", hex: "#111827" },
  { id: "blue", label: "Blue", hex: "#1d4ed8" },
  { id: "red", label: "Red", hex: "#dc2626" },
  { id: "green", label: "Green", hex: "#15803d" },
  { id: "white", label: "White", hex: "#ffffff" },
];

export const defaultTextColor = "#111827";

export interface TextBackgroundEntry {
  id: "white" | "transparent";
  label: string;
}

export const textBackgrounds: readonly TextBackgroundEntry[] = [
  { id: "white", label: "White" },
  { id: "transparent", label: "Transparent" },
];

export interface HighlightPaletteEntry {
  id: string;
  label: string;
  css: string;
  ring: string;
  rgb: readonly [number, number, number];
}

export const highlightPalette: readonly HighlightPaletteEntry[] = [
  { id: "yellow", label: "Yellow", css: "rgba(255, 230, 0, 0.42)", ring: "ring-amber-400", rgb: [1, 0.92, 0.2] },
  { id: "green", label: "Green", css: "rgba(74, 222, 128, 0.42)", ring: "ring-green-500", rgb: [0.35, 0.85, 0.4] },
  { id: "blue", label: "Blue", css: "rgba(96, 165, 250, 0.45)", ring: "ring-blue-500", rgb: [0.35, 0.6, 0.95] },
  { id: "pink", label: "Pink", css: "rgba(244, 114, 182, 0.42)", ring: "ring-pink-500", rgb: [0.95, 0.4, 0.7] },
];

export const defaultHighlightColor = "yellow";

export function coerceTextSize(id: unknown): string {
  return textSizes.some((row) => row.id === id) ? (id as string) : "m";
}

function textSizeRow(id: unknown): TextSizeEntry {
  const coerced = coerceTextSize(id);
  return textSizes.find((row) => row.id === coerced)!;
}

export function fontPxOf(id: unknown): number {
  return textSizeRow(id).fontPx;
}

export function defaultHeightOf(id: unknown): number {
  return textSizeRow(id).defaultCssH;
}

export function normalizeHexColor(value: unknown): string {
  if (typeof value !== "string") return defaultTextColor;
  let hex = value.trim().toLowerCase();
  if (!hex.startsWith("#")) hex = `#${hex}`;
  if (/^#[0-9a-f]{3}$/.test(hex)) hex = `#${hex[1]}${hex[1]}${hex[2]}${hex[2]}${hex[3]}${hex[3]}`;
  return /^#[0-9a-f]{6}$/.test(hex) ? hex : defaultTextColor;
}

export function coerceBackground(value: unknown): "white" | "transparent" {
  return value === "transparent" ? "transparent" : "white";
}

export function coercePaletteId(id: unknown): string {
  return highlightPalette.some((row) => row.id === id) ? (id as string) : defaultHighlightColor;
}

export function paletteEntry(id: unknown): HighlightPaletteEntry {
  const coerced = coercePaletteId(id);
  return highlightPalette.find((row) => row.id === coerced)!;
}

export function paletteCss(id: unknown): string {
  return paletteEntry(id).css;
}

export function isLightColor(value: unknown): boolean {
  const hex = normalizeHexColor(value);
  const r = parseInt(hex.slice(1, 3), 16);
  const g = parseInt(hex.slice(3, 5), 16);
  const b = parseInt(hex.slice(5, 7), 16);
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.85;
}
