// How a failure becomes the text of the header's error line. The commands
// reject with plain texts, which are shown unchanged.

/** The error's message, or its text when it has none. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** The error when it is a text, else its message, else its text form, else
 * its JSON form. */
export function exportErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
    const text = String(error);
    if (text !== "[object Object]") return text;
    try {
      return JSON.stringify(error) ?? text;
    } catch {
      return text;
    }
  }
  return String(error);
}
