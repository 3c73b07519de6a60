// The organise buttons at the foot of the rail.

export interface OrganiseButtonsProps {
  selectionCount: number;
  clipboardCount: number;
  canMoveUp: boolean;
  canMoveDown: boolean;
  onMoveStep: (step: number) => void;
  onRotate: () => void;
  onCut: () => void;
  onDiscard: () => void;
}

const button =
  "rounded-md border border-gray-200 bg-white px-2 py-1 text-xs font-medium text-gray-700 shadow-sm transition-colors enabled:hover:bg-gray-50 disabled:cursor-not-allowed disabled:opacity-40";

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

export function OrganiseButtons(props: OrganiseButtonsProps) {
  return (
    <>
      {props.selectionCount > 0 && (
        <div className="flex flex-col gap-1.5">
          <div className="flex gap-1.5">
            <button
              type="button"
              title="Move selected up one (↑)"
              disabled={!props.canMoveUp}
              onClick={() => props.onMoveStep(-1)}
              className={`${button} flex-1`}
            >
              ↑ Up
            </button>
            <button
              type="button"
              title="Move selected down one (↓)"
              disabled={!props.canMoveDown}
              onClick={() => props.onMoveStep(1)}
              className={`${button} flex-1`}
            >
              ↓ Down
            </button>
          </div>
          <button
            type="button"
            title="Rotate selected pages 90° clockwise (R). Press three times for counter-clockwise."
            onClick={props.onRotate}
            className={`${button} w-full`}
          >
            Rotate 90°
          </button>
          <button
            type="button"
            title="Cut selected pages (Ctrl+X). Insert elsewhere, or leave cut to throw away."
            onClick={props.onCut}
            className={`${button} w-full`}
          >
            Cut {plural(props.selectionCount, "page")}
          </button>
        </div>
      )}
      {props.clipboardCount > 0 && (
        <button
          type="button"
          title="Throw away cut pages without inserting (Esc)"
          onClick={props.onDiscard}
          className="w-full rounded-md border border-red-200 bg-red-50 px-2 py-1 text-xs font-medium text-red-700 shadow-sm transition-colors hover:bg-red-100"
        >
          Discard {plural(props.clipboardCount, "cut page")}
        </button>
      )}
    </>
  );
}
