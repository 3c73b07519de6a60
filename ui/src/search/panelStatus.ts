// The texts of the search panel's status row and list foot.
import type { IndexStatus } from "./searchIndex";
import type { SearchResult } from "./searchPages";

export function resultStatusText(query: string, searching: boolean, result: SearchResult): string {
  if (query.trim() === "") return "Phrase search · case-insensitive";
  if (searching) return "Searching…";
  if (result.truncated) return `Showing ${result.matches.length} of ${result.totalCount}`;
  if (result.totalCount > 0) return `${result.totalCount} match${result.totalCount === 1 ? "" : "es"}`;
  return "No matches";
}

export function indexPercent(status: IndexStatus): number {
  return status.total > 0 ? Math.round((status.done / status.total) * 100) : 0;
}

export function indexStatusText(status: IndexStatus): string {
  if (status.status === "building" && status.total > 0) {
    return `Indexing ${status.done}/${status.total} (${indexPercent(status)}%)`;
  }
  if (status.status === "ready") return `${status.total} pages indexed`;
  return "Waiting to index…";
}

/** The line after the list, or null. While the index is building, the
 * matches listed are those of the pages done so far, and the line says more
 * may come (unless the list is full already). */
export function listFootText(query: string, searching: boolean, result: SearchResult, status: IndexStatus): string | null {
  const answered = query.trim() !== "" && !searching;
  if (answered && result.matches.length === 0) {
    return status.status === "building" ? stillIndexingText : "No pages contain that phrase";
  }
  if (result.truncated) return "Narrow your phrase to see more specific hits";
  return answered && status.status === "building" ? stillIndexingText : null;
}

const stillIndexingText = "Still indexing — matches appear as pages finish";
