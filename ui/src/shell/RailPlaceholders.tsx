// What the rail shows before it has pages: skeleton cards without a
// document, a spinner while the pages load.

export function SkeletonCards() {
  return (
    <>
      {[1, 2, 3, 4].map((n) => (
        <div key={n} className="mx-auto mb-3 flex w-full max-w-[108px] shrink-0 flex-col items-center gap-1">
          <div className="flex aspect-[8.5/11] w-full flex-col gap-1.5 rounded border border-gray-200 bg-white p-2.5 shadow-sm">
            <span className="h-1.5 w-full animate-pulse rounded bg-gray-200" />
            <span className="h-1.5 w-4/5 animate-pulse rounded bg-gray-200" />
            <span className="h-1.5 w-full animate-pulse rounded bg-gray-200" />
          </div>
          <span className="rounded bg-gray-100 px-1.5 text-[10px] font-semibold text-gray-400 tabular-nums">{n}</span>
        </div>
      ))}
    </>
  );
}

export function LoadingPages() {
  return (
    <div className="flex flex-col items-center gap-2 py-6">
      <span className="h-4 w-4 animate-spin rounded-full border-2 border-gray-300 border-t-teal-600" />
      <span className="text-[10px] text-gray-500">Loading pages…</span>
    </div>
  );
}
