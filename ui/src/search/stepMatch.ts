// Stepping through the matches with Enter and Shift+Enter.
import type { SearchMatch } from "./searchPages";

/** The match `direction` steps away from the active one, wrapping at both
 * ends; from no active match, the first (+1) or the last (−1). */
export function stepMatch(matches: readonly SearchMatch[], activeId: string | null, direction: 1 | -1): SearchMatch | null {
  if (matches.length === 0) return null;
  const i = matches.findIndex((m) => m.id === activeId);
  if (i < 0) return direction > 0 ? matches[0] : matches[matches.length - 1];
  return matches[(i + direction + matches.length) % matches.length];
}
