// Search works on text reduced to single spaces; queries also in lower case.

/** What search reads of a pdf.js text item. */
export interface TextItemLike {
  str: string;
  transform?: number[];
  width?: number;
}

/** What search reads of a page's text content. */
export interface TextContentLike {
  items: readonly unknown[];
}

export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

export function normalizeQuery(text: string): string {
  return collapseWhitespace(text).toLowerCase();
}

/** The items of a page's text content that carry text, in order. */
export function textItemsOf(content: TextContentLike | null | undefined): TextItemLike[] {
  const items = (content?.items ?? []) as Partial<TextItemLike>[];
  return items.filter((item): item is TextItemLike => typeof item?.str === "string" && item.str !== "");
}

/** A page's text: its text items joined by one space, whitespace collapsed. */
export function pageTextOf(content: TextContentLike | null | undefined): string {
  return collapseWhitespace(
    textItemsOf(content)
      .map((item) => item.str)
      .join(" "),
  );
}

/** The characters of `text` that the range [from, to) of its lower case
 * `lower` came from. Positions agree unless a letter's lower case is longer
 * than the letter ("İ" lowers to "i" and a combining dot): such a letter
 * stretches over several positions of `lower`, and a range that touches any
 * of them takes the whole letter. */
export function lowerRangeToText(text: string, lower: string, from: number, to: number): [number, number] {
  const clampTo = (v: number, max: number) => Math.min(max, Math.max(0, v));
  const unchanged = (): [number, number] => [clampTo(from, text.length), clampTo(Math.max(from, to), text.length)];
  if (lower.length === text.length) return unchanged();
  const starts: number[] = [];
  const ends: number[] = [];
  let at = 0;
  for (const letter of text) {
    for (let k = letter.toLowerCase().length; k > 0; k -= 1) {
      starts.push(at);
      ends.push(at + letter.length);
    }
    at += letter.length;
  }
  if (starts.length !== lower.length) {
    // Lowered in context to another length: keep the positions as they are.
    return unchanged();
  }
  const a = clampTo(from, lower.length);
  const b = clampTo(to, lower.length);
  const textFrom = a < lower.length ? starts[a] : text.length;
  return b > a ? [textFrom, ends[b - 1]] : [textFrom, textFrom];
}
