/** What the viewer shows with no document open. */
export function EmptyState() {
  return (
    <div className="flex min-w-0 flex-1 flex-col items-center justify-center gap-3 bg-gray-100 text-center">
      <svg
        width="56"
        height="56"
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.25"
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        className="text-gray-300"
      >
        <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
        <path d="M14 3v5h5" />
      </svg>
      <p className="text-sm font-medium text-gray-700">No PDF open</p>
      <p className="text-xs text-gray-500">
        Click <span className="font-semibold">Open PDF</span> in the toolbar to get started
      </p>
    </div>
  );
}
