import { describe, expect, it, vi } from "vitest";
import { isCancellation } from "./cancellation";
import { describeElement, verdictOf, type DiagnosticsSample } from "./diagnostics";
import { fieldHolesClipPath, fieldHolesOf } from "./formFieldHoles";
import { ExternalLinkService, isHttpUrl } from "./linkService";
import { median, nearestSpanIndex, offsetForX, type Box } from "./nearestSpan";
import { dragBoundsOf } from "./selectionAssist";
import { multiplyTransform, simpleLayerItems } from "./simpleTextLayer";

const letter = { pageWidth: 612, pageHeight: 792, pageX: 0, pageY: 0 };

describe("simple text layer", () => {
  it("places an item of the unrotated page at its ascent, in percentages of the page box", () => {
    expect(simpleLayerItems([{ str: "Hello", dir: "ltr", transform: [12, 0, 0, 12, 72, 700] }], letter)).toEqual([
      { text: "Hello", dir: "ltr", left: "11.765%", top: "10.404%", fontHeight: "12.000px", rotate: null },
    ]);
  });

  it("turns an item written upwards and takes the origin of a shifted page box", () => {
    const [span] = simpleLayerItems([{ str: "Up", transform: [0, 10, -10, 0, 100, 200] }], {
      pageWidth: 500,
      pageHeight: 800,
      pageX: 50,
      pageY: 100,
    }) as { left: string; top: string; rotate: string; dir: string }[];
    // Layer point (50, 700); the angle is −90° because the layer's y runs down.
    expect(span.rotate).toBe("-90deg");
    expect(span.dir).toBe("ltr");
    expect(span.left).toBe(`${((100 * (50 - 8)) / 500).toFixed(3)}%`);
    expect(span.top).toBe(`${((100 * 700) / 800).toFixed(3)}%`);
  });

  it("adds only a line break for an empty item that ends a line, and one after an item that does", () => {
    const items = simpleLayerItems(
      [{ str: "", hasEOL: true }, { str: "", hasEOL: false }, { str: "A", transform: [10, 0, 0, 10, 0, 0], hasEOL: true }],
      letter,
    );
    expect(items.map((item) => (item === "br" ? "br" : item.text))).toEqual(["br", "A", "br"]);
  });

  it("multiplies matrices with the first applied last", () => {
    expect(multiplyTransform([1, 0, 0, -1, 0, 792], [12, 0, 0, 12, 72, 700])).toEqual([12, 0, 0, -12, 72, 92]);
  });
});

describe("links", () => {
  it.each([
    ["https://example.org/a", true],
    ["http://example.org", true],
    ["mailto:someone@example.org", false],
    ["javascript:alert(1)", false],
    ["   ", false],
    ["not a url", false],
    [undefined, false],
  ])("%s is a web link: %s", (url, expected) => {
    expect(isHttpUrl(url)).toBe(expected);
  });

  function fakeLink() {
    const attributes = new Map<string, string>();
    return {
      attributes,
      style: { pointerEvents: "" },
      set href(value: string) {
        attributes.set("href", value);
      },
      set rel(value: string) {
        attributes.set("rel", value);
      },
      set target(value: string) {
        attributes.set("target", value);
      },
      removeAttribute: (name: string) => attributes.delete(name),
    };
  }

  it("keeps a web link for a new window and makes any other link inert", () => {
    const service = new ExternalLinkService(() => 7);
    const web = fakeLink();
    service.addLinkAttributes(web as unknown as HTMLAnchorElement, "https://example.org");
    expect(Object.fromEntries(web.attributes)).toEqual({
      href: "https://example.org",
      rel: "noopener noreferrer nofollow",
      target: "_blank",
    });
    const mail = fakeLink();
    mail.attributes.set("href", "mailto:x@example.org");
    mail.attributes.set("target", "_blank");
    service.addLinkAttributes(mail as unknown as HTMLAnchorElement, "mailto:x@example.org");
    expect(mail.attributes.size).toBe(0);
    expect(mail.style.pointerEvents).toBe("none");
    expect(service.pagesCount).toBe(7);
    service.page = 5;
    expect(service.page).toBe(1);
    expect(service.getDestinationHash()).toBe("#");
  });
});

describe("nearest span", () => {
  const line = (top: number, ...spans: [number, number][]): Box[] =>
    spans.map(([left, right]) => ({ left, right, top, bottom: top + 12 }));

  it.each([
    { name: "a point on a span", x: 35, y: 106, index: 1 },
    { name: "the gap nearer the second word", x: 62, y: 106, index: 2 },
    { name: "the gap nearer the first word", x: 42, y: 106, index: 1 },
    { name: "left of the line", x: -50, y: 106, index: 0 },
    { name: "right of the line", x: 900, y: 106, index: 2 },
    { name: "above every line", x: 35, y: -100, index: 1 },
    { name: "below every line", x: 5, y: 900, index: 3 },
    { name: "between two lines, nearer the lower", x: 5, y: 127, index: 3 },
  ])("answers the span for $name", ({ x, y, index }) => {
    const boxes = [...line(100, [0, 20], [30, 40], [65, 90]), ...line(130, [0, 50])];
    expect(nearestSpanIndex(boxes, x, y)).toBe(index);
  });

  it("groups spans of slightly different heights into one line and answers −1 without spans", () => {
    const boxes: Box[] = [
      { left: 0, right: 10, top: 100, bottom: 112 },
      { left: 50, right: 60, top: 102, bottom: 111 },
    ];
    expect(nearestSpanIndex(boxes, 55, 90)).toBe(1);
    expect(nearestSpanIndex([], 0, 0)).toBe(-1);
  });

  it.each([
    [[], 0],
    [[3, 1, 2], 2],
    [[4, 1, 3, 2], 2.5],
  ])("the median of %j is %d", (values, expected) => {
    expect(median(values)).toBe(expected);
  });

  it.each([
    { x: 101, offset: 0 },
    { x: 150, offset: 5 },
    { x: 179, offset: 8 },
    { x: 181, offset: 10 },
    { x: 300, offset: 10 },
  ])("puts the caret at $offset for x $x in a 100 px span of 10 letters", ({ x, offset }) => {
    expect(offsetForX(x, 100, 100, 10)).toBe(offset);
  });
});

describe("drag bounds", () => {
  it("spans the press and release, grown by 4 px, and treats a 3 px move as a click", () => {
    expect(dragBoundsOf(100, 100, 200, 150)).toEqual({ left: 96, top: 96, right: 204, bottom: 154 });
    expect(dragBoundsOf(200, 150, 100, 100)).toEqual({ left: 96, top: 96, right: 204, bottom: 154 });
    expect(dragBoundsOf(100, 100, 103, 100)).toBeNull();
    expect(dragBoundsOf(100, 100, 104, 100)).not.toBeNull();
  });
});

describe("isCancellation", () => {
  it.each([
    [{ name: "AbortException", message: "x" }, true],
    [{ name: "RenderingCancelledException", message: "x" }, true],
    [{ name: "Error", message: "TextLayer task cancelled." }, true],
    [{ name: "Error", message: "Request aborted" }, true],
    [{ name: "Error", message: "Invalid page" }, false],
    ["cancelled", false],
    [null, false],
  ])("%j: %s", (error, expected) => {
    expect(isCancellation(error)).toBe(expected);
  });
});

describe("form field holes", () => {
  const dims = { pageX: 0, pageY: 0, pageWidth: 600, pageHeight: 800 };

  it("cuts one hole per rendered field from its page rectangle", () => {
    const annotations = [
      { id: "7R", rect: [60, 700, 300, 720] },
      { id: "9R", rect: [0, 0, 10, 10] },
    ];
    const holes = fieldHolesOf(["7R", "missing"], annotations, dims);
    expect(holes).toEqual([{ left: 0.1, right: 0.5, top: 0.1, bottom: 0.125 }]);
    expect(fieldHolesClipPath(holes)).toBe(
      "polygon(evenodd, 0% 0%, 100% 0%, 100% 100%, 0% 100%, 0% 0%, " +
        "10.0000% 10.0000%, 50.0000% 10.0000%, 50.0000% 12.5000%, 10.0000% 12.5000%, 10.0000% 10.0000%, 0% 0%)",
    );
  });

  it("leaves the text layer whole without fields", () => {
    expect(fieldHolesClipPath([])).toBeNull();
    expect(fieldHolesOf([], [{ id: "7R", rect: [1, 2, 3, 4] }], dims)).toEqual([]);
  });
});

describe("selection diagnostics", () => {
  const sample = (changes: Partial<DiagnosticsSample>): DiagnosticsSample => ({
    layers: 3,
    spans: 10,
    down: null,
    selectStart: null,
    selectionLen: 0,
    selectionPreview: "",
    rects: 0,
    ...changes,
  });
  const press = (onSpan: boolean) => ({ hit: "div.sm-text-boxes", onSpan, userSelect: "auto", transforms: [] });

  it.each([
    [sample({ spans: 0, down: press(false) }), "No text spans — this PDF page has no extractable text."],
    [sample({ down: press(false) }), 'Pointer hit "div.sm-text-boxes", not a text span — an overlay is blocking.'],
    [sample({ down: press(true) }), "selectstart never fired — user-select or transformed ancestor."],
    [
      sample({ down: press(true), selectStart: { fired: true, prevented: true } }),
      "selectstart was preventDefault()'d by some handler.",
    ],
    [
      sample({ down: press(true), selectStart: { fired: true, prevented: false }, selectionLen: 4 }),
      "Selection exists — if you see no blue, it's a ::selection paint issue.",
    ],
    [sample({}), "Drag across text to collect a sample."],
  ])("gives the first verdict that applies (%#)", (input, verdict) => {
    expect(verdictOf(input)).toBe(verdict);
  });

  it("describes an element by its tag and first two classes", () => {
    const element = (tag: string, classes: string | null) =>
      ({ tagName: tag, getAttribute: vi.fn(() => classes) }) as unknown as Element;
    expect(describeElement(element("SPAN", "a b c"))).toBe("span.a.b");
    expect(describeElement(element("DIV", ""))).toBe("div");
    expect(describeElement(element("CANVAS", null))).toBe("canvas");
    expect(describeElement(null)).toBe("none");
  });
});
