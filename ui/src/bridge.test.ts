import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invokeCommand, openDialog, saveDialog } from "./bridge";

type Answer = { status: number; type?: string; body: BodyInit | null };

const calls: { url: string; init: RequestInit }[] = [];
let answer: Answer | Error;

function stubPage(protocol: string, origin: string) {
  vi.stubGlobal("location", { protocol, origin });
}

beforeEach(() => {
  calls.length = 0;
  stubPage("http:", "http://127.0.0.1:4321");
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      if (answer instanceof Error) throw answer;
      const headers = answer.type ? { "Content-Type": answer.type } : undefined;
      return new Response(answer.body, { status: answer.status, headers });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invokeCommand", () => {
  it.each([
    ["sheafmill:", "sheafmill://localhost", "read_pdf_file", "ipc://localhost/read_pdf_file"],
    ["sheafmill:", "sheafmill://localhost", "plugin:dialog|open", "ipc://localhost/plugin%3Adialog%7Copen"],
    ["http:", "http://127.0.0.1:4321", "plugin:dialog|save", "http://127.0.0.1:4321/ipc/plugin%3Adialog%7Csave"],
  ])("on %s posts to the command's endpoint (%s, %s)", async (protocol, origin, command, url) => {
    stubPage(protocol, origin);
    answer = { status: 200, type: "application/json", body: "null" };
    await invokeCommand(command, { path: "/a b.pdf" });
    expect(calls[0].url).toBe(url);
    expect(calls[0].init.method).toBe("POST");
    expect((calls[0].init.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ path: "/a b.pdf" });
  });

  it("sends an empty object without arguments", async () => {
    answer = { status: 200, type: "application/json", body: "1" };
    await invokeCommand("x");
    expect(calls[0].init.body).toBe("{}");
  });

  it("answers raw bytes as a Uint8Array", async () => {
    answer = { status: 200, type: "application/octet-stream", body: new Uint8Array([37, 80, 68, 70]) };
    const bytes = await invokeCommand("read_pdf_file", { path: "/a.pdf" });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...(bytes as Uint8Array)]).toEqual([37, 80, 68, 70]);
  });

  it.each([
    ['"/out/a-edited.pdf"', "/out/a-edited.pdf"],
    ['{"mime":"image/png","width":2}', { mime: "image/png", width: 2 }],
    ["null", null],
  ])("answers JSON %s as its value", async (body, value) => {
    answer = { status: 200, type: "application/json; charset=utf-8", body };
    expect(await invokeCommand("c")).toEqual(value);
  });

  it.each([
    [400, '"Failed to read /x.pdf: No such file or directory (os error 2)"', "Failed to read /x.pdf: No such file or directory (os error 2)"],
    [500, '"Export is not available yet"', "Export is not available yet"],
    [403, "not json", "not json"],
  ])("rejects a status %d with the error text unchanged", async (status, body, text) => {
    answer = { status, type: "application/json", body };
    await expect(invokeCommand("c")).rejects.toBe(text);
  });

  it("rejects a network failure with its message", async () => {
    answer = new TypeError("Failed to fetch");
    await expect(invokeCommand("c")).rejects.toBe("Failed to fetch");
  });
});

describe("dialogs", () => {
  it("wraps frozen options for the open and save commands", async () => {
    answer = { status: 200, type: "application/json", body: '["/a.pdf","/b.pdf"]' };
    const options = { multiple: true, filters: [{ name: "PDF Files", extensions: ["pdf"] }] };
    expect(await openDialog(options)).toEqual(["/a.pdf", "/b.pdf"]);
    expect(Object.isFrozen(options)).toBe(true);
    expect(calls[0].url.endsWith("/ipc/plugin%3Adialog%7Copen")).toBe(true);
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ options });

    answer = { status: 200, type: "application/json", body: "null" };
    expect(await saveDialog({ defaultPath: "a-edited.pdf" })).toBeNull();
    expect(calls[1].url.endsWith("/ipc/plugin%3Adialog%7Csave")).toBe(true);
    expect(JSON.parse(calls[1].init.body as string)).toEqual({ options: { defaultPath: "a-edited.pdf" } });
  });
});
