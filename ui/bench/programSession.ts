// The real program, build/sheafmill, on a virtual display of its own and
// driven through WebKitWebDriver in its automation mode: what the page
// benchmark measures the webview of the program itself with.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { projectRoot } from "../e2e/harness";

export const programPath = join(projectRoot, "build", "sheafmill");

function onPath(tool: string): boolean {
  return (process.env.PATH ?? "").split(":").some((folder) => folder && existsSync(join(folder, tool)));
}

/** Why the program cannot be driven here, or null when it can. */
export function programMissing(): string | null {
  if (!existsSync(programPath)) return `${programPath} is not built (make)`;
  for (const tool of ["Xvfb", "WebKitWebDriver"]) {
    if (!onPath(tool)) return `${tool} is not installed (tools/setup.sh installs it)`;
  }
  return null;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => resolve(typeof address === "object" && address ? address.port : 0));
    });
  });
}

/** Starts Xvfb on a display it picks itself and answers that display. */
function startDisplay(): Promise<{ display: string; server: ChildProcess }> {
  return new Promise((resolve, reject) => {
    const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let number = "";
    server.stdio[3]!.on("data", (chunk: Buffer) => {
      number += chunk.toString();
      if (number.includes("\n")) resolve({ display: `:${number.trim()}`, server });
    });
    server.once("error", reject);
    server.once("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export interface ProcessMemory {
  /** Resident and private (not shared with any other process) memory, MB. */
  resident: number;
  private: number;
  /** Anonymous private dirty memory, MB: what the webview counts as its
   * footprint when it weighs memory pressure. */
  footprint: number;
}

/** A process's memory as the kernel counts it, null once it is gone. */
export function processMemory(pid: number): ProcessMemory | null {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "latin1");
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0);
    let footprint = 0;
    let anonymous = false;
    for (const line of readFileSync(`/proc/${pid}/smaps`, "latin1").split("\n")) {
      const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(\S*)/.exec(line);
      if (mapping) anonymous = mapping[1] === "" || mapping[1] === "[heap]" || mapping[1].startsWith("[stack");
      else if (anonymous && line.startsWith("Private_Dirty:")) footprint += Number(line.split(/\s+/)[1]);
    }
    return {
      resident: field("Rss") / 1024,
      private: (field("Private_Clean") + field("Private_Dirty")) / 1024,
      footprint: footprint / 1024,
    };
  } catch {
    return null;
  }
}

export class ProgramSession {
  private constructor(
    private readonly display: { display: string; server: ChildProcess },
    private readonly driver: ChildProcess,
    private readonly port: number,
    private readonly session: string,
    private readonly home: string,
  ) {}

  static async start(): Promise<ProgramSession> {
    const display = await startDisplay();
    const home = mkdtempSync(join(tmpdir(), "sheafmill-bench-"));
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      DISPLAY: display.display,
      GDK_BACKEND: "x11",
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local", "share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      GSETTINGS_BACKEND: "memory",
    };
    delete env.WAYLAND_DISPLAY;
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
    const request = (method: string, path: string, body?: unknown) =>
      fetch(`http://127.0.0.1:${port}${path}`, {
        method,
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    for (let tries = 0; ; tries += 1) {
      const ready = await request("GET", "/status").then((answer) => answer.ok, () => false);
      if (ready) break;
      if (tries > 150) throw new Error("WebKitWebDriver did not start");
      await sleep(200);
    }
    const created = await request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: programPath, args: ["--automation"] } },
      },
    });
    const answer = (await created.json()) as { value: { sessionId?: string; message?: string } };
    if (!answer.value.sessionId) throw new Error(`no session: ${answer.value.message}`);
    const program = new ProgramSession(display, driver, port, answer.value.sessionId, home);
    await program.command("POST", "/timeouts", { script: 600_000 });
    while ((await program.run("return document.querySelector('header') !== null")) !== true) await sleep(200);
    return program;
  }

  private async command(method: string, path: string, body?: unknown): Promise<unknown> {
    const answer = await fetch(`http://127.0.0.1:${this.port}/session/${this.session}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const parsed = (await answer.json()) as { value: unknown };
    if (!answer.ok) throw new Error(`${path}: ${JSON.stringify(parsed.value)}`);
    return parsed.value;
  }

  /** Runs a function body in the page; answers what it returns. */
  run(body: string): Promise<unknown> {
    return this.command("POST", "/execute/sync", { script: body, args: [] });
  }

  /** Runs the body of an async function in the page and waits for it. */
  async runAsync(body: string, ...args: unknown[]): Promise<unknown> {
    const script =
      "const done = arguments[arguments.length - 1];" +
      `(async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))` +
      ".then(done, (error) => done({ failed: String(error) }));";
    const answer = await this.command("POST", "/execute/async", { script, args });
    if (answer && typeof answer === "object" && "failed" in answer) throw new Error(String(answer.failed));
    return answer;
  }

  /** The pid of the web process that shows the page: the WebKitWebProcess on
   * this session's display. */
  webProcess(): number | null {
    for (const name of readdirSync("/proc")) {
      if (!/^\d+$/.test(name)) continue;
      try {
        const command = readFileSync(`/proc/${name}/cmdline`, "latin1").split("\0")[0];
        if (!command.endsWith("WebKitWebProcess")) continue;
        const environment = readFileSync(`/proc/${name}/environ`, "latin1").split("\0");
        if (environment.includes(`DISPLAY=${this.display.display}`)) return Number(name);
      } catch {
        // The process ended while it was read.
      }
    }
    return null;
  }

  async stop(): Promise<void> {
    await this.command("DELETE", "").catch(() => undefined);
    this.driver.kill();
    this.display.server.kill();
    rmSync(this.home, { recursive: true, force: true });
  }
}
