// End-to-end tests: the built page served by the command harness in
// loopback mode, driven in Chromium through playwright-core.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // The page runs in a real browser: give it time on a busy machine.
    expect: { poll: { timeout: 15_000, interval: 50 } },
  },
});
