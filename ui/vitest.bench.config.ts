// The page benchmark (`make bench`): the built page served by the command
// harness in loopback mode, timed in Chromium through playwright-core. Its
// files end in .bench.ts, which neither `npm test` nor `npm run e2e` takes.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/**/*.bench.ts"],
    environment: "node",
    hookTimeout: 60_000,
    fileParallelism: false,
    // The figures are printed as a table, without the runner's headers.
    disableConsoleIntercept: true,
  },
});
