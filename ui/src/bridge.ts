// The page's only way to the native side: named commands with a JSON object
// of arguments, and the dialog plug-in's open and save commands. A failing
// command rejects with its error text, a plain string.

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
}

function endpointFor(command: string): string {
  const name = encodeURIComponent(command);
  if (location.protocol === "sheafmill:") return `ipc://localhost/${name}`;
  return `${location.origin}/ipc/${name}`;
}

function errorTextOf(body: string): string {
  try {
    const value: unknown = JSON.parse(body);
    return typeof value === "string" ? value : body;
  } catch {
    return body;
  }
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Calls a command. Raw byte answers come back as a Uint8Array over the
 * answer's own buffer, JSON answers as their value. */
export async function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options: InvokeOptions = {},
): Promise<T> {
  let response: Response;
  let body: ArrayBuffer | string;
  try {
    response = await fetch(endpointFor(command), {
      method: "POST",
      headers: { ...options.headers, "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
    const type = response.headers.get("Content-Type") ?? "";
    body = response.status === 200 && type.startsWith("application/octet-stream")
      ? await response.arrayBuffer()
      : await response.text();
  } catch (error) {
    throw failureText(error);
  }
  if (response.status !== 200) throw errorTextOf(body as string);
  if (body instanceof ArrayBuffer) return new Uint8Array(body) as T;
  try {
    return JSON.parse(body) as T;
  } catch (error) {
    throw failureText(error);
  }
}

/** The native open dialog: null when cancelled, else one path or a list. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeCommand("plugin:dialog|open", { options: Object.freeze(options) });
}

/** The native save dialog: null when cancelled, else the chosen path. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeCommand("plugin:dialog|save", { options: Object.freeze(options) });
}
