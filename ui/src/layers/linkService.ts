// The object the PDF library asks about links in the form layer: web links
// open in a new window, anything else is made inert, and nothing navigates
// inside the document.

export function isHttpUrl(text: unknown): boolean {
  if (typeof text !== "string" || text.trim() === "") return false;
  try {
    const { protocol } = new URL(text);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

const linkRel = "noopener noreferrer nofollow";

export class ExternalLinkService {
  readonly externalLinkTarget = 2;
  readonly externalLinkRel = linkRel;
  readonly externalLinkEnabled = true;
  readonly #getPageCount: () => number;

  constructor(getPageCount: () => number) {
    this.#getPageCount = getPageCount;
  }

  get pagesCount(): number {
    return this.#getPageCount();
  }

  get page(): number {
    return 1;
  }

  set page(_value: number) {
    // Navigation inside the document is not offered.
  }

  goToDestination(): Promise<void> {
    return Promise.resolve();
  }

  goToPage(): void {}
  setHash(): void {}
  executeNamedAction(): void {}
  executeSetOCGState(): void {}

  getDestinationHash(): string {
    return "#";
  }

  getAnchorUrl(): string {
    return "#";
  }

  addLinkAttributes(link: HTMLAnchorElement | null | undefined, url: unknown): void {
    if (!link || !url) return;
    if (isHttpUrl(url)) {
      link.href = url as string;
      link.rel = linkRel;
      link.target = "_blank";
      return;
    }
    link.removeAttribute("href");
    link.removeAttribute("target");
    link.style.pointerEvents = "none";
  }
}
