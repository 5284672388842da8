import { act, fireEvent, screen } from "@testing-library/react";
import { createFakeDesktop, settle } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { AuthProvider } from "../../shell/auth";
import { UpdaterProvider } from "../../shell/updater";
import { AppShell } from "./AppShell";

const shell = () => (
  <ToastProvider>
    <UpdaterProvider>
      <AuthProvider>
        <AppShell />
      </AuthProvider>
    </UpdaterProvider>
  </ToastProvider>
);

async function chooseSettings() {
  fireEvent.click(document.querySelector(".user-btn")!);
  await act(async () => {
    fireEvent.mouseDown(screen.getByRole("menuitem", { name: "Configurações" }));
    await settle();
  });
}

describe("AppShell on the window's services", () => {
  it("opens the settings in their own window inside the desktop application", async () => {
    const desktop = createFakeDesktop({ config: { apiTierBases: ["http://127.0.0.11:18080"] } });
    renderScreen(shell(), { desktop, label: "main" });
    await chooseSettings();
    expect(desktop.windows.get("child-settings")?.title).toBe("Configurações");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the settings over the main window in a plain browser", async () => {
    renderScreen(shell(), { label: undefined });
    await chooseSettings();
    // Loaded on first use, late on a loaded machine.
    expect((await screen.findByRole("dialog", {}, { timeout: 30_000 })).textContent).toContain("Configurações");
  }, 60_000);

  it("moves its tier badge when another window moves the tiers", async () => {
    const bases = ["http://127.0.0.11:18080", "http://127.0.0.12:18080", "http://127.0.0.13:18080"];
    const desktop = createFakeDesktop({ config: { apiTierBases: bases } });
    renderScreen(shell(), { desktop, label: "main" });
    const badge = screen.getByRole("status", { name: "API ativa no Tier 1" });
    await act(async () => {
      await settle();
      desktop.emitFrom("child-settings", "uploader:api-tier-changed", { tier: 3, base: bases[2] });
      await settle();
    });
    expect(badge.getAttribute("aria-label")).toBe("API ativa no Tier 3");
    expect(badge.className).toBe("api-tier-indicator api-tier-indicator--3");
  });
});
