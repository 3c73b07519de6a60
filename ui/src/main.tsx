import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { installSelectionAssist } from "./layers/selectionAssist";
import { configurePdfWorker } from "./render/pdfWorker";
import { AppShell } from "./shell/AppShell";

function bootstrap(): void {
  configurePdfWorker();
  installSelectionAssist();
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}

bootstrap();
