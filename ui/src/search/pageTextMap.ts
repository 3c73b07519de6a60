// A page's search text with, for every character, the text item it came
// from, so that a match found in the index can be traced back to the page.
import { textItemsOf, type TextContentLike, type TextItemLike } from "./normalize";

export interface PageTextMap {
  text: string;
  textLower: string;
  items: TextItemLike[];
  /** For each character of `text`, the index in `items` of its item. */
  charToItem: number[];
}

const isSpace = (ch: string) => /\s/.test(ch);

/** Builds the same text as pageTextOf: items joined by one space (which
 * belongs to the item before it), each whitespace run reduced to one space
 * owned by the run's first character, leading and trailing space dropped. */
export function buildPageTextMap(content: TextContentLike | null | undefined): PageTextMap {
  const items = textItemsOf(content);
  const raw: string[] = [];
  const owners: number[] = [];
  items.forEach((item, i) => {
    if (i > 0) {
      raw.push(" ");
      owners.push(i - 1);
    }
    for (const ch of item.str.split("")) {
      raw.push(ch);
      owners.push(i);
    }
  });

  let text = "";
  const charToItem: number[] = [];
  for (let i = 0; i < raw.length; i += 1) {
    if (!isSpace(raw[i])) {
      text += raw[i];
      charToItem.push(owners[i]);
      continue;
    }
    const owner = owners[i];
    while (i + 1 < raw.length && isSpace(raw[i + 1])) i += 1;
    if (text === "") continue;
    text += " ";
    charToItem.push(owner);
  }
  if (text.endsWith(" ")) {
    text = text.slice(0, -1);
    charToItem.pop();
  }
  return { text, textLower: text.toLowerCase(), items, charToItem };
}
