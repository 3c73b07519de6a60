import { beforeEach, describe, expect, it, vi } from "vitest";

const invokeCommand = vi.fn();
vi.mock("../bridge", () => ({ invokeCommand: (...args: unknown[]) => invokeCommand(...args) }));
vi.mock("../model/registry", () => ({
  documentFor: (id: string) => (id === "none" ? null : { numPages: id === "src-a" ? 2 : 0 }),
}));

const { documentSetName, entriesOfSources, fileNameOf, nextSourceId, pathsOf, readSources } = await import("./openFlow");

beforeEach(() => {
  invokeCommand.mockReset();
});

describe("fileNameOf", () => {
  it.each([
    ["/home/u/a.PDF", "a.PDF"],
    ["C:\\Users\\u\\Report.pdf", "Report.pdf"],
    ["mixed\\dir/b.pdf", "b.pdf"],
    ["plain.pdf", "plain.pdf"],
    ["/home/u/", "document.pdf"],
    ["", "document.pdf"],
  ])("%s → %s", (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});

describe("pathsOf", () => {
  it.each([
    [null, []],
    ["/a.pdf", ["/a.pdf"]],
    [["/a.pdf", "/b.pdf"], ["/a.pdf", "/b.pdf"]],
  ])("%o → %o", (answer, paths) => {
    expect(pathsOf(answer)).toEqual(paths);
  });
});

describe("readSources", () => {
  it("reads all paths at once and makes sources with fresh ids in path order", async () => {
    const pending: ((bytes: Uint8Array) => void)[] = [];
    invokeCommand.mockImplementation(() => new Promise((resolve) => pending.push(resolve)));
    const reading = readSources(["/d/one.pdf", "C:\\d\\two.PDF"]);
    expect(invokeCommand.mock.calls).toEqual([
      ["read_pdf_file", { path: "/d/one.pdf" }],
      ["read_pdf_file", { path: "C:\\d\\two.PDF" }],
    ]);
    const one = new Uint8Array([1]);
    pending[1](new Uint8Array([2]));
    pending[0](one);
    const sources = await reading;
    const first = Number(sources[0].id.slice(4));
    expect(sources.map((s) => [s.id, s.name, s.path])).toEqual([
      [`src-${first}`, "one.pdf", "/d/one.pdf"],
      [`src-${first + 1}`, "two.PDF", "C:\\d\\two.PDF"],
    ]);
    expect(sources[0].data).toBe(one);
  });

  it("fails with the first failure and uses up no id", async () => {
    invokeCommand
      .mockResolvedValueOnce(new Uint8Array([1]))
      .mockRejectedValueOnce("Failed to read /d/bad.pdf: not a PDF");
    const before = Number(nextSourceId().slice(4));
    await expect(readSources(["/d/good.pdf", "/d/bad.pdf"])).rejects.toBe("Failed to read /d/bad.pdf: not a PDF");
    expect(nextSourceId()).toBe(`src-${before + 1}`);
  });
});

describe("entriesOfSources", () => {
  it("builds each source's pages in order; a source without pages or document gives none", () => {
    const data = new Uint8Array();
    const entries = entriesOfSources([
      { id: "src-a", name: "a", path: "a", data },
      { id: "src-z", name: "z", path: "z", data },
      { id: "none", name: "n", path: "n", data },
    ]);
    expect(entries.map((e) => e.id)).toEqual(["src-a-p1", "src-a-p2"]);
  });

  it("names a set by its count", () => {
    expect(documentSetName(1)).toBe("1 documents.pdf");
  });
});
