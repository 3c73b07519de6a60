// The text-selection diagnostics panel, toggled with Ctrl+Shift+D: what the
// pointer hit and why a selection does or does not appear. It only watches;
// it changes nothing in the document.
import { useEffect, useState } from "react";
import { pressSampleOf, verdictOf, type DiagnosticsSample, type PressSample } from "./diagnostics";

interface Recorded {
  down: PressSample | null;
  selectStart: { fired: boolean; prevented: boolean } | null;
  selectionLen: number;
  selectionPreview: string;
  rects: number;
}

const freshRecord = (): Recorded => ({ down: null, selectStart: null, selectionLen: 0, selectionPreview: "", rects: 0 });

function sampleOf(recorded: Recorded): DiagnosticsSample {
  return {
    ...recorded,
    layers: document.querySelectorAll(".textLayer").length,
    spans: document.querySelectorAll(".textLayer span").length,
  };
}

export function SelectionDiagnostics() {
  const [open, setOpen] = useState(false);
  const [sample, setSample] = useState<DiagnosticsSample | null>(null);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!event.ctrlKey || !event.shiftKey || (event.key !== "D" && event.key !== "d")) return;
      event.preventDefault();
      setOpen((value) => !value);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  useEffect(() => {
    if (!open) return;
    const recorded = freshRecord();
    const refresh = () => setSample(sampleOf(recorded));
    const onPointerDown = (event: PointerEvent) => {
      recorded.down = pressSampleOf(document.elementFromPoint(event.clientX, event.clientY));
      recorded.selectStart = null;
      refresh();
    };
    const onSelectStart = (event: Event) => {
      recorded.selectStart = { fired: true, prevented: event.defaultPrevented };
      refresh();
    };
    const onSelectionChange = () => {
      const selection = document.getSelection();
      const text = selection?.toString() ?? "";
      recorded.selectionLen = text.length;
      recorded.selectionPreview = text.slice(0, 60);
      recorded.rects = selection && selection.rangeCount > 0 ? selection.getRangeAt(0).getClientRects().length : 0;
      refresh();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("selectstart", onSelectStart, true);
    document.addEventListener("selectionchange", onSelectionChange);
    refresh();
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("selectstart", onSelectStart, true);
      document.removeEventListener("selectionchange", onSelectionChange);
    };
  }, [open]);

  if (!open || !sample) return null;
  const { down, selectStart } = sample;
  const rows: [string, string][] = [
    ["text layers", String(sample.layers)],
    ["text spans", String(sample.spans)],
    ["pointer hit", down ? down.hit : "—"],
    ["hit a span?", down ? String(down.onSpan) : "—"],
    ["user-select", down ? down.userSelect : "—"],
    ["selectstart", selectStart ? `fired${selectStart.prevented ? " (prevented)" : ""}` : "not fired"],
    ["selection length", String(sample.selectionLen)],
    ["selection rects", String(sample.rects)],
  ];
  if (sample.selectionPreview !== "") rows.push(["selected text", `"${sample.selectionPreview}"`]);

  return (
    <aside
      aria-label="Selection diagnostics"
      className="sm-scroll fixed right-4 bottom-4 z-50 max-h-[70vh] w-96 overflow-y-auto rounded-lg bg-gray-900/95 p-3 text-[11px] text-gray-100 shadow-xl"
    >
      <div className="mb-2 flex items-center justify-between">
        <h2 className="text-xs font-semibold">Selection diagnostics</h2>
        <button
          type="button"
          onClick={() => setOpen(false)}
          className="rounded px-1.5 text-gray-300 hover:bg-gray-700 hover:text-white"
        >
          ✕
        </button>
      </div>
      <p className="mb-2 rounded bg-gray-800 px-2 py-1.5 text-amber-200">{verdictOf(sample)}</p>
      <dl className="grid grid-cols-[auto_minmax(0,1fr)] gap-x-3 gap-y-0.5">
        {rows.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="text-gray-400">{label}</dt>
            <dd className="truncate font-mono" title={value}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
      {down && down.transforms.length > 0 && (
        <div className="mt-2">
          <p className="text-gray-400">transformed ancestors:</p>
          {down.transforms.map((line, i) => (
            <p key={i} className="truncate font-mono">
              {line}
            </p>
          ))}
        </div>
      )}
    </aside>
  );
}
