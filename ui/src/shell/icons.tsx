// The tool bar's 14 px line icons, drawn on a 24 × 24 grid in the current
// text colour.
import type { ReactNode } from "react";

function LineIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      width="14"
      height="14"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      className="shrink-0"
    >
      {children}
    </svg>
  );
}

export function FolderIcon() {
  return (
    <LineIcon>
      <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    </LineIcon>
  );
}

export function TextBoxIcon() {
  return (
    <LineIcon>
      <path d="M4 6h10M4 11h10M4 16h6" />
      <path d="M18 13v6M15 16h6" />
    </LineIcon>
  );
}

export function MarkerIcon() {
  return (
    <LineIcon>
      <path d="M3 21h18" opacity="0.35" strokeWidth="4" />
      <path d="m14 4 5 5-7 7H7v-5z" />
      <path d="m12 6 5 5" />
    </LineIcon>
  );
}

export function RedactIcon() {
  return (
    <LineIcon>
      <rect x="4" y="9" width="16" height="6" fill="currentColor" opacity="0.25" stroke="none" />
      <path d="M3 7h18M3 17h18" />
      <path d="M8 9v6M16 9v6" />
    </LineIcon>
  );
}

export function PenIcon() {
  return (
    <LineIcon>
      <path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z" />
      <path d="M4 22h10" />
    </LineIcon>
  );
}

export function PictureIcon() {
  return (
    <LineIcon>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      <circle cx="9" cy="9" r="1.5" />
      <path d="m21 16-5-5-6 6-2-2-5 5" />
    </LineIcon>
  );
}

export function MagnifierIcon() {
  return (
    <LineIcon>
      <circle cx="11" cy="11" r="7" />
      <path d="m20 20-3.5-3.5" />
    </LineIcon>
  );
}

export function TrayArrowIcon() {
  return (
    <LineIcon>
      <path d="M12 3v12M7 10l5 5 5-5" />
      <path d="M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4" />
    </LineIcon>
  );
}
