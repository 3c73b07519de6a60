import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SearchSchedule } from "./searchSchedule";

describe("SearchSchedule", () => {
  let runs: number[];
  let schedule: SearchSchedule;
  beforeEach(() => {
    vi.useFakeTimers();
    runs = [];
    schedule = new SearchSchedule(() => runs.push(Date.now()), 300);
  });
  afterEach(() => vi.useRealTimers());

  it("searches 300 ms after the last change of the query", () => {
    const start = Date.now();
    schedule.restart();
    vi.advanceTimersByTime(200);
    schedule.restart();
    vi.advanceTimersByTime(299);
    expect(runs).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(runs).toEqual([start + 500]);
  });

  it("is not pushed on by pages finishing every 50 ms, and refreshes at most every 300 ms", () => {
    const start = Date.now();
    schedule.restart();
    for (let t = 50; t <= 2000; t += 50) {
      vi.advanceTimersByTime(50);
      schedule.refresh();
    }
    vi.advanceTimersByTime(1000);
    // The typed query's search at 300 ms, then one refresh per 300 ms while
    // pages finish, the last after the last page.
    expect(runs.map((t) => t - start)).toEqual([300, 600, 900, 1200, 1500, 1800, 2100]);
  });

  it("refreshes once after a lone finished page, and not at all once cancelled", () => {
    schedule.refresh();
    schedule.refresh();
    vi.advanceTimersByTime(300);
    expect(runs).toHaveLength(1);
    schedule.restart();
    schedule.refresh();
    schedule.cancel();
    vi.advanceTimersByTime(1000);
    expect(runs).toHaveLength(1);
  });
});
