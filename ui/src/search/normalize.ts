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
