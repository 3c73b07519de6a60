// End-to-end tests: the built page served by the command harness in
// loopback mode, driven in Chromium through playwright-core. The harness and
// the browser see only the fonts the set-up installs, so that what the page
// draws does not change with the machine's fonts.
import { defineConfig } from "vitest/config";
import { testFontsConfig } from "./e2e/harness.ts";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    env: { FONTCONFIG_FILE: testFontsConfig },
    // The page runs in a real browser: give it time on a busy machine.
    expect: { poll: { timeout: 15_000, interval: 50 } },
  },
});
