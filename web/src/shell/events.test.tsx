import { act, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { renderScreen, windowServices } from "../testing/renderScreen";
import { useAppEvent } from "./events";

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
