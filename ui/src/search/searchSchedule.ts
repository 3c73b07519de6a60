// When the search panel runs its search: 300 ms after the last change of
// the query or the page list, and, while pages finish in the index, at most
// once per 300 ms without being pushed on by them, so that the matches of
// the pages indexed so far show while a long document is still indexed.

export const searchDebounceMs = 300;

export class SearchSchedule {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly run: () => void,
    private readonly delayMs: number = searchDebounceMs,
  ) {}

  /** The query or the page list changed: search once the changes pause. */
  restart(): void {
    this.cancel();
    this.timer = setTimeout(this.fire, this.delayMs);
  }

  /** A page finished in the index: search within the delay, unless a
   * search is due already. */
  refresh(): void {
    if (this.timer === null) this.timer = setTimeout(this.fire, this.delayMs);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private readonly fire = () => {
    this.timer = null;
    this.run();
  };
}
