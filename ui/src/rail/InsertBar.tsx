export interface InsertBarProps {
  onClick: () => void;
  label?: string;
}

/** A 28 px band with the button that inserts the cut pages at its place. */
export function InsertBar({ onClick, label = "Insert here" }: InsertBarProps) {
  return (
    <div className="flex h-7 items-center justify-center">
      <button
        type="button"
        onClick={onClick}
        className="rounded border border-teal-300 bg-teal-50 px-2 py-0.5 text-[10px] font-semibold tracking-wide text-teal-800 shadow-sm hover:border-teal-400 hover:bg-teal-100"
      >
        {label}
      </button>
    </div>
  );
}
