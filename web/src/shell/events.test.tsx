import { act, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { renderScreen, windowServices } from "../testing/renderScreen";
import { onOriginalSemProcessamento, ORIGINAL_SEM_PROCESSAMENTO_EVENT, useAppEvent } from "./events";

function Counter({ onHeard }: { onHeard: (id: number) => void }) {
  useAppEvent("uploader:galeria-created", ({ id }) => onHeard(id));
  return <p>ouvindo</p>;
}

describe("useAppEvent", () => {
  it("hears other windows while mounted and stops at unmount", async () => {
    const desktop = createFakeDesktop();
    const heard = vi.fn();
    const { unmount } = renderScreen(<Counter onHeard={heard} />, { desktop });
    await act(settle);
    const other = windowServices(desktop, "child-nova-galeria");
    other.events.emitGaleriaCreated(4);
    await act(settle);
    unmount();
    await act(settle);
    other.events.emitGaleriaCreated(5);
    await act(settle);
    expect(heard.mock.calls).toEqual([[4]]);
    expect(desktop.windows.get("main")!.listeners.get("uploader:galeria-created")?.size ?? 0).toBe(0);
  });

  it("removes a listener that arrives after its component unmounted", async () => {
    const desktop = createFakeDesktop();
    const heard = vi.fn();
    const { unmount } = renderScreen(<Counter onHeard={heard} />, { desktop });
    expect(screen.getByText("ouvindo")).toBeTruthy();
    unmount();
    await act(settle);
    windowServices(desktop, "child-nova-galeria").events.emitGaleriaCreated(4);
    await act(settle);
    expect(heard).not.toHaveBeenCalled();
    expect(desktop.windows.get("main")!.listeners.get("uploader:galeria-created")?.size ?? 0).toBe(0);
  });
});

describe("the in-page events", () => {
  it("reads the keep-original toggle as true only for the boolean true", () => {
    const target = new EventTarget();
    const seen: boolean[] = [];
    const stop = onOriginalSemProcessamento(target, (value) => seen.push(value));
    for (const detail of [true, "true", 1, null, false]) {
      target.dispatchEvent(new CustomEvent(ORIGINAL_SEM_PROCESSAMENTO_EVENT, { detail }));
    }
    stop();
    target.dispatchEvent(new CustomEvent(ORIGINAL_SEM_PROCESSAMENTO_EVENT, { detail: true }));
    expect(seen).toEqual([true, false, false, false, false]);
  });
});
