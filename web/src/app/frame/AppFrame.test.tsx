import { act, fireEvent, screen, within } from "@testing-library/react";
import { settle } from "../../testing/fakeHost";
import { startsWindowDrag } from "../../platform";
import { renderScreen } from "../../testing/renderScreen";
import { ServicesProvider } from "../../shell/services";
import { ToastProvider } from "../../ui";
import { AuthProvider } from "../../shell/auth";
import { UpdaterProvider } from "../../shell/updater";
import { AppFrame } from "./AppFrame";
import { FrameDepsContext, type FrameDeps } from "../../shell/frameDeps";
import { makeFrameDeps } from "./testDeps";

// The settings overlay reads the window's session and updater, as in the main window.
const frame = (deps: FrameDeps) => (
  <ToastProvider>
    <UpdaterProvider>
      <AuthProvider>
        <FrameDepsContext.Provider value={deps}>
          <AppFrame />
        </FrameDepsContext.Provider>
      </AuthProvider>
    </UpdaterProvider>
  </ToastProvider>
);

const renderFrame = (deps: FrameDeps) => renderScreen(frame(deps));

const nav = () => document.querySelector(".topbar__nav") as HTMLElement;
const navShape = () =>
  [...nav().children].map((el) => (el.classList.contains("topbar__sep") ? "|" : el.getAttribute("aria-label"))).join(" ");

describe("AppFrame", () => {
  it.each([
    [{ possui_graduella_tv: true }, true],
    [{ possui_graduella_tv: false }, false],
    [{ possui_graduella_tv: "true" }, false],
  ])("offers the video section for the tenant modules %j: %s", async (modules, shown) => {
    const { deps } = makeFrameDeps({ getTenantModules: () => Promise.resolve(modules) });
    renderFrame(deps);
    // The first section's screen has loaded: the modules query has been answered by then.
    await screen.findByText(/^Galerias/, { selector: ".gal-sidebar h2" }, { timeout: 15_000 });
    expect(navShape()).toBe(
      "Galerias Pedidos | Agenda Seleções Produção Entregas | Esteira Editor Otimizar" + (shown ? " | GraduellaTv" : ""),
    );
  });

  it("hides the video section when the modules query fails", async () => {
    let fail!: (e: unknown) => void;
    const { deps } = makeFrameDeps({ getTenantModules: () => new Promise((_, reject) => (fail = reject)) });
    renderFrame(deps);
    await act(async () => fail(new Error("offline")));
    expect(within(nav()).queryByLabelText("GraduellaTv")).toBeNull();
  });

  it("switches sections, framing the full-width ones and marking the current one", async () => {
    const { deps } = makeFrameDeps();
    renderFrame(deps);
    const galerias = within(nav()).getByLabelText("Galerias");
    expect(galerias.className).toContain("is-active");
    expect(document.querySelector(".workspace--full")).toBeNull();

    fireEvent.click(within(nav()).getByLabelText("Produção"));
    // The board is a lazily loaded chunk, slow to transform on a loaded machine.
    await screen.findByText("Produção de Seleções", {}, { timeout: 15_000 });
    expect(document.querySelector(".workspace.workspace--full > .content.content--producao")).not.toBeNull();
    expect(within(nav()).getByLabelText("Produção").getAttribute("aria-current")).toBe("page");
    expect(galerias.className).not.toContain("is-active");
  });

  it("follows the window's tier and asks for an update check on demand", async () => {
    const { deps, calls, setTier } = makeFrameDeps();
    const { rerender, services } = renderFrame(deps);
    const badge = screen.getByRole("status", { name: "API ativa no Tier 1" });
    expect(badge.className).toBe("api-tier-indicator api-tier-indicator--1");
    act(() => setTier(3));
    expect(badge.className).toBe("api-tier-indicator api-tier-indicator--3");
    expect(badge.getAttribute("aria-label")).toBe("API ativa no Tier 3");
    expect(badge.textContent).toBe("Tier 3");

    fireEvent.click(screen.getByTitle("Verificar atualizações"));
    expect(calls).toEqual(["checkNow:false"]);
    rerender(<ServicesProvider services={services}>{frame({ ...deps, checking: true })}</ServicesProvider>);
    expect((screen.getByTitle("Verificando atualizações…") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("window buttons of the top bar", () => {
  it("leave the bar a drag region whose buttons stay buttons", () => {
    renderFrame(makeFrameDeps().deps);
    const press = (target: Element) => startsWindowDrag({ button: 0, target });
    expect(press(document.querySelector(".topbar__brand")!)).toBe(true);
    expect(press(document.querySelector(".topbar__nav")!)).toBe(true);
    for (const control of document.querySelectorAll(".topbar button, .topbar button *")) expect(press(control)).toBe(false);
  });

  it("minimise and maximise the window, and close quits the application", async () => {
    const { deps } = makeFrameDeps();
    const { desktop } = renderFrame(deps);
    const win = desktop.windows.get("main")!;
    const bar = document.querySelector(".win-ctrl.win-ctrl--topbar") as HTMLElement;
    await act(async () => {
      fireEvent.click(within(bar).getByTitle("Maximizar"));
      await settle();
    });
    expect(win.maximized).toBe(true);
    await act(async () => {
      fireEvent.click(within(bar).getByTitle("Minimizar"));
      fireEvent.click(within(bar).getByTitle("Fechar"));
      await settle();
    });
    expect(win.minimized).toBe(true);
    expect(desktop.process.exitCode).toBe(0);
  });
});

describe("user menu", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const userButton = () => document.querySelector(".user-btn") as HTMLButtonElement;
  const menu = () => document.querySelector(".user-menu");

  it("closes 120 ms after the button is left, and on a second click", () => {
    const { deps } = makeFrameDeps();
    renderFrame(deps);
    fireEvent.click(userButton());
    expect(menu()!.textContent).toContain("ana@example.com");
    fireEvent.blur(userButton());
    act(() => void vi.advanceTimersByTime(119));
    expect(menu()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(menu()).toBeNull();

    fireEvent.click(userButton());
    fireEvent.click(userButton());
    expect(menu()).toBeNull();
  });

  it("acts on the press of its items, before the button's blur closes it", async () => {
    const { deps, calls } = makeFrameDeps();
    renderFrame(deps);
    fireEvent.click(userButton());
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: "Sair" }));
    expect(calls).toEqual(["signOut"]);
    expect(menu()).toBeNull();

    fireEvent.click(userButton());
    await act(async () => fireEvent.mouseDown(screen.getByRole("menuitem", { name: "Configurações" })));
    expect(calls).toEqual(["signOut", "openSettingsWindow"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the settings over the main window when no window can open", async () => {
    const { deps } = makeFrameDeps({ openSettingsWindow: () => Promise.resolve(false) });
    renderFrame(deps);
    fireEvent.click(userButton());
    await act(async () => fireEvent.mouseDown(screen.getByRole("menuitem", { name: "Configurações" })));
    // The settings screen is loaded on first use; its module arrives without any timer, and
    // late on a loaded machine.
    vi.useRealTimers();
    const dialog = await screen.findByRole("dialog", {}, { timeout: 30_000 });
    expect(within(dialog).getByText("Configurações")).toBeTruthy();
  }, 60_000);

  it("shows the avatar from the dashboard site and the initials once it fails", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { deps } = makeFrameDeps({ user: { first_name: "Bia", last_name: "Lima", avatar_url: "/media/bia.png" } });
    renderFrame(deps);
    const avatar = userButton().querySelector("img")!;
    expect(avatar.getAttribute("src")).toBe("https://painel.example.com/media/bia.png");
    fireEvent.error(avatar);
    expect(userButton().querySelector(".img-fallback")!.textContent).toBe("BL");
    expect(userButton().textContent).toContain("Bia Lima");
  });
});
