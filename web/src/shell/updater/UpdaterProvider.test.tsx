import { act, fireEvent, screen, within } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { ToastProvider } from "../../ui";
import { createFakeDesktop, settle, type FakeDesktop } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { UpdaterProvider, useUpdater } from "./index";
import { UpdateModal } from "./UpdateModal";
import type { UpdaterState } from "./store";

const FOUND = { rid: 7, version: "0.2.21", currentVersion: "0.2.20", notes: "Envios mais rápidos", date: "2025-05-01" };

// The updater plugin of a fake desktop: check answers `found`; download_and_install sends the
// records a test queues, then answers as the test says.
function fakeUpdater(desktop: FakeDesktop, found: object | null) {
  const plugin = { checks: 0, records: [] as unknown[], answer: Promise.resolve<unknown>(null), installs: [] as unknown[] };
  desktop.handle("plugin:updater|check", () => {
    plugin.checks += 1;
    return found;
  });
  desktop.handle("plugin:updater|download_and_install", (args, caller) => {
    plugin.installs.push(args.rid);
    const channel = Number(String(args.onEvent).replace("__CHANNEL__:", ""));
    for (const record of plugin.records) desktop.windows.get(caller)?.deliver?.({ type: "channel", channel, record });
    return plugin.answer;
  });
  return plugin;
}

function CheckButton() {
  const { checkNow, checking } = useUpdater();
  return (
    <button type="button" disabled={checking} onClick={() => void checkNow()}>
      verificar
    </button>
  );
}

function renderApp(desktop: FakeDesktop, children: ReactNode = <CheckButton />) {
  return renderScreen(
    <StrictMode>
      <ToastProvider>
        <UpdaterProvider>{children}</UpdaterProvider>
      </ToastProvider>
    </StrictMode>,
    { desktop },
  );
}

const button = (name: string) => screen.getByRole("button", { name });
// The first check loads the plugin's page code on demand, which a loaded machine takes a while to do.
const LOADED = { timeout: 15_000 };

describe("UpdaterProvider", () => {
  it("checks once at start, silently, and opens the prompt; installs and restarts", async () => {
    const desktop = createFakeDesktop();
    const plugin = fakeUpdater(desktop, FOUND);
    plugin.records = [
      { event: "Started", data: { contentLength: 400 } },
      { event: "Progress", data: { chunkLength: 300 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Finished" },
    ];
    renderApp(desktop);
    const dialog = await screen.findByRole("dialog", {}, LOADED);
    expect(plugin.checks).toBe(1);
    expect(dialog.textContent).toContain("Nova versão 0.2.21 · você tem 0.2.20");
    expect(within(dialog).getByText("Envios mais rápidos").tagName).toBe("PRE");

    fireEvent.click(button("Atualizar agora"));
    expect(await screen.findByText("Atualização instalada. Reinicie para concluir.", {}, LOADED)).toBeTruthy();
    expect(plugin.installs).toEqual([7]);
    fireEvent.click(button("Reiniciar agora"));
    await act(() => settle());
    expect(desktop.process.restarts).toBe(1);
  });

  it("a failed install shows the error with a retry; closing forgets the update", async () => {
    const desktop = createFakeDesktop();
    const plugin = fakeUpdater(desktop, FOUND);
    plugin.answer = Promise.reject("Não foi possível baixar a atualização. Tente novamente mais tarde.");
    plugin.answer.catch(() => {});
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    renderApp(desktop);
    fireEvent.click(await screen.findByRole("button", { name: "Atualizar agora" }, LOADED));
    expect(await screen.findByText("Não foi possível baixar a atualização. Tente novamente mais tarde.", {}, LOADED)).toBeTruthy();
    expect(logged).toHaveBeenCalledWith("[updater] falha ao instalar:", expect.anything());
    expect(button("Tentar novamente")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("dialog")).getByText("Fechar"));
    expect(screen.queryByRole("dialog")).toBeNull();
    logged.mockRestore();
  });

  it.each([
    ["nothing new", null, undefined, "Você já está na versão mais recente."],
    ["a failed check", null, "offline", "Não foi possível verificar atualizações."],
  ])("on demand, %s gives its toast; at start it gives none", async (_name, found, failure, toast) => {
    const desktop = createFakeDesktop();
    fakeUpdater(desktop, found);
    if (failure) desktop.fail("plugin:updater|check", failure);
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    renderApp(desktop);
    await act(() => settle());
    expect(screen.queryByText(toast)).toBeNull();
    fireEvent.click(button("verificar"));
    expect(await screen.findByText(toast, {}, LOADED)).toBeTruthy();
    if (failure) expect(logged).toHaveBeenCalledWith("[updater] falha ao verificar atualizações:", "offline");
    logged.mockRestore();
  });

  it("useUpdater outside the provider throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderScreen(<CheckButton />)).toThrow("useUpdater deve ser usado dentro de UpdaterProvider");
    vi.mocked(console.error).mockRestore();
  });
});

describe("UpdateModal", () => {
  const update = { version: "0.2.21", currentVersion: "0.2.20", install: async () => {} };
  const state = (over: Partial<UpdaterState>): UpdaterState => ({
    update,
    phase: "available",
    progress: { downloaded: 0, total: 0, fraction: 0 },
    checking: false,
    ...over,
  });
  const show = (s: UpdaterState) => {
    const handlers = { onDismiss: vi.fn(), onInstall: vi.fn(), onRestart: vi.fn() };
    const view = renderScreen(<UpdateModal state={s} {...handlers} />);
    return { ...view, ...handlers };
  };
  const buttons = () => screen.getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent);

  it.each<[string, Partial<UpdaterState>, string[], string | null]>([
    ["available", {}, ["Fechar", "Depois", "Atualizar agora"], null],
    ["downloading, size unknown", { phase: "downloading", progress: { downloaded: 900, total: 0, fraction: 0 } },
      ["Baixando…"], "Baixando atualização…"],
    ["downloading, size known", { phase: "downloading", progress: { downloaded: 333, total: 1000, fraction: 0.333 } },
      ["Baixando…"], "Baixando… 33%"],
    ["ready", { phase: "ready" }, ["Reiniciar agora"], "Atualização instalada. Reinicie para concluir."],
    ["error", { phase: "error" }, ["Fechar", "Fechar", "Tentar novamente"],
      "Não foi possível baixar a atualização. Tente novamente mais tarde."],
  ])("%s", (_name, over, wantButtons, status) => {
    show(state(over));
    expect(buttons()).toEqual(wantButtons);
    if (status) expect(screen.getByText(status)).toBeTruthy();
    expect(screen.queryByText("Novidades")).toBeNull();
  });

  it("the bar is full and indeterminate without a size, and shows the percentage with one", () => {
    const { unmount } = show(state({ phase: "downloading" }));
    let bar = screen.getByRole("progressbar");
    expect(bar.className).toContain("is-indeterminate");
    expect(bar.getAttribute("aria-valuenow")).toBeNull();
    expect((bar.firstElementChild as HTMLElement).style.width).toBe("100%");
    unmount();
    show(state({ phase: "downloading", progress: { downloaded: 500, total: 1000, fraction: 0.5 } }));
    bar = screen.getByRole("progressbar");
    expect(bar.className).not.toContain("is-indeterminate");
    expect((bar.firstElementChild as HTMLElement).style.width).toBe("50%");
    expect(button("Baixando…")).toHaveProperty("disabled", true);
  });

  it.each([
    ["available", true],
    ["error", true],
    ["downloading", false],
    ["ready", false],
  ] as const)("a click outside the dialog in %s dismisses: %s", (phase, dismisses) => {
    const { onDismiss } = show(state({ phase }));
    fireEvent.mouseDown(document.querySelector(".modal-overlay")!);
    expect(onDismiss).toHaveBeenCalledTimes(dismisses ? 1 : 0);
  });
});
