/** The text-selection diagnostics panel. */
export function SelectionDiagnostics() {
  return null;
}
