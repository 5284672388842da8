import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useLoad, useOnFailure, type Loaded } from "./useLoad";

type Pending = { key: string; signal: AbortSignal; resolve: (v: string) => void; reject: (e: unknown) => void };

function rig(onFailure: (error: unknown) => void = () => {}) {
  const calls: Pending[] = [];
  let seen: Loaded<string> | undefined;
  function Probe({ k }: { k: string }) {
    seen = useLoad((signal) => new Promise<string>((resolve, reject) => { calls.push({ key: k, signal, resolve, reject }); }), [k]);
    useOnFailure(seen.error, onFailure);
    return null;
  }
  return { calls, Probe, now: () => seen! };
}

describe("useLoad", () => {
  it("aborts the previous request on new inputs and ignores its late answer", async () => {
    const { calls, Probe, now } = rig();
    const view = render(<Probe k="a" />);
    view.rerender(<Probe k="b" />);
    expect(calls.map((c) => [c.key, c.signal.aborted])).toEqual([["a", true], ["b", false]]);
    await act(async () => { calls[1]!.resolve("B"); calls[0]!.resolve("A"); });
    expect([now().data, now().loading]).toEqual(["B", false]);
    view.unmount();
    expect(calls[1]!.signal.aborted).toBe(true);
  });

  it("keeps the last data on failure, never reports an abort, and reloads on demand", async () => {
    const { calls, Probe, now } = rig();
    render(<Probe k="a" />);
    await act(async () => calls[0]!.resolve("A"));
    act(() => now().reload());
    await act(async () => calls[1]!.reject(new Error("offline")));
    expect([now().data, (now().error as Error).message, now().loading]).toEqual(["A", "offline", false]);
    act(() => now().reload());
    await act(async () => calls[2]!.reject(new DOMException("stop", "AbortError")));
    expect([now().data, now().loading]).toEqual(["A", true]);
  });

  it("reports each failure once, however often the screen renders", async () => {
    const reported: string[] = [];
    const { calls, Probe, now } = rig((e) => reported.push((e as Error).message));
    const view = render(<Probe k="a" />);
    await act(async () => calls[0]!.reject(new Error("one")));
    view.rerender(<Probe k="a" />);
    act(() => now().reload());
    await act(async () => calls[1]!.reject(new Error("two")));
    view.rerender(<Probe k="a" />);
    expect(reported).toEqual(["one", "two"]);
  });
});
