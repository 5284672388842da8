import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SplashScreen } from "./SplashScreen";

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

describe("the splash", () => {
  it.each([
    ["a session that loads in 200 ms", 200, 1_000, 1_440],
    ["a session that loads in 3 s", 3_000, 3_000, 3_440],
  ])("%s (at %i ms): leaves at %i ms, done at %i ms", (_, loadedAt, leavesAt, doneAt) => {
    const onDone = vi.fn();
    const { container, rerender } = render(<SplashScreen ready={false} onDone={onDone} />);
    act(() => vi.advanceTimersByTime(loadedAt));
    rerender(<SplashScreen ready onDone={onDone} />);
    const splash = () => container.querySelector(".splash")!;
    if (leavesAt > loadedAt) {
      act(() => vi.advanceTimersByTime(leavesAt - loadedAt - 1));
      expect(splash().classList.contains("leaving")).toBe(false);
      act(() => vi.advanceTimersByTime(1));
    } else {
      act(() => vi.advanceTimersByTime(0));
    }
    expect(splash().classList.contains("leaving")).toBe(true);
    act(() => vi.advanceTimersByTime(doneAt - leavesAt - 1));
    expect(onDone).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onDone).toHaveBeenCalledTimes(1);
    // The whole splash moves the undecorated window.
    expect(splash().hasAttribute("data-drag-region")).toBe(true);
  });
});
