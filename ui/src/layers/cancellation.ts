// Superseded layer renders end in the library's cancellation errors, which
// are never reported.

export function isCancellation(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  if (typeof name === "string" && (name === "AbortException" || /cancel/i.test(name))) return true;
  return typeof message === "string" && /cancel|aborted/i.test(message);
}
