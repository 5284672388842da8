import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Session } from "../shell/auth";
import { ToastProvider } from "../ui";
import { ServicesProvider } from "../shell/services";
import { UpdaterProvider } from "../shell/updater";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { windowServices } from "../testing/renderScreen";
import AppRoot from "./AppRoot";

const auth = vi.hoisted(() => ({ state: { session: null as Session | null, loading: true }, signOut: vi.fn(async () => {}) }));
vi.mock("../shell/auth", async (original) => ({
  ...(await original<typeof import("../shell/auth")>()),
  useAuth: () => ({ ...auth.state, signOut: auth.signOut, getTenantModules: async () => ({}) }),
  LoginScreen: () => <p>Entrar</p>,
}));

const SESSION: Session = { token: "t", user: { id: 1, username: "ana" }, tenant: { id: 7 } };

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  auth.state = { session: null, loading: true };
  auth.signOut.mockClear();
});
afterEach(() => vi.useRealTimers());

describe("the main window's root", () => {
  it("sizes the window by session, signs out on another window's sign-out, and drops the splash", async () => {
    const desktop = createFakeDesktop();
    desktop.handle("plugin:updater|check", () => null);
    const services = windowServices(desktop, "main");
    // The providers that stand above the root in the main window (the shell asks the updater).
    const view = () => (
      <ServicesProvider services={services}>
        <ToastProvider>
          <UpdaterProvider>
            <AppRoot />
          </UpdaterProvider>
        </ToastProvider>
      </ServicesProvider>
    );
    const { rerender, container } = render(view());
    await act(settle);
    expect(desktop.windows.get("main")!.ops).toEqual([]);
    auth.state = { session: null, loading: false };
    rerender(view());
    await act(settle);
    expect(screen.getByText("Entrar")).toBeTruthy();
    expect(desktop.windows.get("main")!.ops.at(-2)).toBe("set_size 460x640");

    auth.state = { session: SESSION, loading: false };
    rerender(view());
    await act(settle);
    expect(desktop.windows.get("main")!.ops.at(-2)).toBe("set_size 1280x840");

    // The current-user refresh after start brings a new session object for the same sign-in: the
    // window the user may have moved or resized stays as it is.
    const sized = [...desktop.windows.get("main")!.ops];
    auth.state = { session: { ...SESSION, user: { ...SESSION.user, name: "Ana" } }, loading: false };
    rerender(view());
    await act(settle);
    expect(desktop.windows.get("main")!.ops).toEqual(sized);

    windowServices(desktop, "child-settings").events.emitSignout();
    await act(settle);
    expect(auth.signOut).toHaveBeenCalledTimes(1);
    services.events.emitSignout();
    await act(settle);
    expect(auth.signOut).toHaveBeenCalledTimes(1);

    expect(container.querySelector(".splash")).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1_440));
    expect(container.querySelector(".splash")).toBeNull();
  });
});
