// Starts the command harness in loopback mode on the built page and talks to
// its test endpoints (the dialog answer queues and the dialog call record).
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const projectRoot = fileURLToPath(new URL("../..", import.meta.url));
export const distDir = process.env.SHEAFMILL_DIST ?? fileURLToPath(new URL("../dist", import.meta.url));
export const harnessPath = process.env.SHEAFMILL_HARNESS ?? `${projectRoot}build/sheafmill-harness`;
/** The fontconfig configuration of the tests' fonts, written by the native build beside the harness. */
export const testFontsConfig = join(dirname(harnessPath), "test-fonts", "fonts.conf");

export type DialogAnswer = null | string | string[];

export interface DialogCall {
  command: string;
  args: { options?: Record<string, unknown> };
}

export interface Harness {
  url: string;
  queueDialogs(answers: { open?: DialogAnswer[]; save?: DialogAnswer[] }): Promise<void>;
  dialogCalls(): Promise<DialogCall[]>;
  /** Posts a command the way the page does; answers the status and body. */
  invoke(command: string, args: unknown): Promise<{ status: number; body: string }>;
  stop(): Promise<void>;
}

export function harnessMissing(): string | null {
  if (!existsSync(harnessPath)) return `no command harness at ${harnessPath}`;
  if (!existsSync(`${distDir}/index.html`)) return `no built page in ${distDir} (npm run build)`;
  if (!existsSync(testFontsConfig)) return `no test font configuration at ${testFontsConfig}`;
  return null;
}

function waitForAddress(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const fail = (why: string) => reject(new Error(`harness did not start: ${why}`));
    lines.once("line", (line) => {
      const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line.trim());
      if (match) resolve(match[1]);
      else fail(line);
    });
    child.once("exit", (code) => fail(`exited with ${code}`));
    child.once("error", (error) => fail(error.message));
  });
}

export async function startHarness(): Promise<Harness> {
  const child = spawn(harnessPath, ["--serve", "--root", distDir], { stdio: ["pipe", "pipe", "inherit"] });
  const url = await waitForAddress(child);
  const post = async (path: string, body: unknown) => {
    const response = await fetch(`${url}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    return { status: response.status, body: await response.text() };
  };
  return {
    url,
    async queueDialogs(answers) {
      const { status, body } = await post("/test/dialogs", answers);
      if (status !== 200) throw new Error(`queueing dialog answers failed: ${status} ${body}`);
    },
    async dialogCalls() {
      const response = await fetch(`${url}/test/dialogs`);
      return ((await response.json()) as { calls: DialogCall[] }).calls;
    },
    invoke: (command, args) => post(`/ipc/${encodeURIComponent(command)}`, args),
    stop() {
      return new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.stdin!.end();
        setTimeout(() => child.kill("SIGTERM"), 2000).unref();
      });
    },
  };
}
