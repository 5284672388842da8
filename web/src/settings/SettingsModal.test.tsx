import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createInProcessApi } from "../testing/fakeApi";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { renderScreen, windowServices } from "../testing/renderScreen";
import { ServicesProvider, type Services } from "../shell/services";
import { getUploadConcurrency } from "../uploads";
import type { SettingsEnv, UploadTuning } from "./env";
import type { HistoryEntry } from "./logic";
import { SettingsScreen } from "./SettingsModal";
import { uploadTuningFor } from "./uploadTuning";

type Session = NonNullable<SettingsEnv["session"]>;

const tuningWith = (history: HistoryEntry[]): UploadTuning => ({
  getUploadConcurrency: () => 4,
  isUploadAutoTuning: () => true,
  setUploadAutoTuning: () => {},
  setRecommendedConcurrency: () => {},
  setManualConcurrency: () => {},
  recommendConcurrency: (gb) => (gb && gb > 8 ? 6 : 4),
  ramTierIndex: (gb) => (gb ? (gb <= 4 ? 0 : gb <= 8 ? 1 : 2) : -1),
  ramTiers: [{ label: "Até 4 GB", workers: 2 }, { label: "4 a 8 GB", workers: 4 }, { label: "8 a 16 GB", workers: 6 }],
  getSystemInfo: async () => ({ ramGb: 7.6, cpuCount: 8 }),
  getOriginalSemProcessamento: () => false,
  setOriginalSemProcessamento: () => {},
  readUploadHistory: () => history,
  clearUploadHistory: () => {},
});

const env = (session: Session | null, tuning: UploadTuning | null = null): SettingsEnv => ({
  session, signOut: () => {}, checking: false, checkNow: () => {}, tuning,
});

/** The settings window of a signed-in demo user against the in-process fake API. */
function openWithFakeApi(options: { tenant?: boolean; tuning?: UploadTuning | ((services: Services) => UploadTuning) } = {}) {
  const api = createInProcessApi({ seed: "demo" });
  const bases = ["tier1", "tier2", "tier3", "tier4"].map((t) => api.bases[t as "tier1"]);
  const desktop = createFakeDesktop({ config: { apiTierBases: bases, streamingApi: api.bases.streaming, version: "0.2.20" } });
  const login = api.signIn("demo");
  const session: Session | null =
    options.tenant === false ? null : { user: login.user, tenant: { id: login.tenant.id, name: login.tenant.name } };
  // The window's session is in place before the screen mounts, as the session provider does.
  const services = windowServices(desktop, "child-settings", { httpFetch: api.fetch });
  services.api.setApiAuth({ token: login.access_token, tenantId: login.tenant.id });
  const tuning = typeof options.tuning === "function" ? options.tuning(services) : (options.tuning ?? null);
  const view = () => (
    <ServicesProvider services={services}>
      <SettingsScreen display="window" onClose={() => {}} env={env(session, tuning)} />
    </ServicesProvider>
  );
  const { unmount } = render(view());
  return { services, desktop, api, unmount, reopen: () => render(view()) };
}

const tabLabels = () => [...document.querySelectorAll(".settings__tab")].map((t) => t.textContent?.trim());
const openTab = (label: string) => act(async () => {
  fireEvent.click(screen.getByRole("button", { name: label }));
  await settle();
});

describe("SettingsScreen", () => {
  it("offers the desktop tabs only inside the application, and says where it runs", async () => {
    renderScreen(<SettingsScreen onClose={() => {}} env={env(null)} />, { label: undefined });
    expect(tabLabels()).toEqual(["Conta", "Aparência", "Atividade", "Diagnóstico", "Sobre"]);
    await openTab("Sobre");
    expect(screen.getByText("Ambiente").nextSibling?.textContent).toBe("Navegador");
  });

  it("shows the storage use, with the video product unavailable when the streaming service fails", async () => {
    const { api } = openWithFakeApi();
    api.fault({ tier: "streaming", action: "status", status: 500, persist: true });
    await act(() => settle());
    expect(tabLabels()).toHaveLength(9);
    expect(await screen.findByText("Total usado")).toBeTruthy();
    const tv = screen.getByText("GraduellaTv").closest(".settings-storage__card") as HTMLElement;
    expect(within(tv).getByText("Indisponível")).toBeTruthy();
    expect(tv.getAttribute("title")).toBe("Serviço indisponível ou sem permissão");
    expect(screen.getByText("12.480 fotos")).toBeTruthy();
  });

  it("asks nothing about storage without a tenant", async () => {
    const { api } = openWithFakeApi({ tenant: false });
    await act(() => settle());
    expect(api.log().filter((e) => e.path === "/api/storage-usage")).toEqual([]);
    expect(screen.queryByText("Total usado")).toBeNull();
  });

  it("shows the 40 newest uploads of a longer history", async () => {
    const history = Array.from({ length: 41 }, (_, i): HistoryEntry => ({
      id: `u${i}:success`, fileName: `IMG_${i}.jpg`, status: i === 0 ? "error" : "success", targetName: "Galeria",
      error: i === 0 ? "Falha no upload (500)" : null, originalSize: 2048, completedAt: Date.UTC(2026, 11, 17, 14, 5), durationMs: 59_999,
    }));
    openWithFakeApi({ tuning: tuningWith(history) });
    await openTab("Atividade");
    expect(document.querySelectorAll(".settings-history li")).toHaveLength(40);
    expect(screen.getByText("Exibindo os 40 registros mais recentes de 41")).toBeTruthy();
    expect(screen.getAllByText(/60\.0 s/).length).toBe(40);
    expect(screen.getByText("Falha no upload (500)")).toBeTruthy();
  });

  it("keeps the slider on the recommendation while automatic tuning is on", async () => {
    openWithFakeApi({ tuning: tuningWith([]) });
    await openTab("Upload");
    const slider = screen.getByRole("slider") as HTMLInputElement;
    expect(slider.disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Aplicar" }).hasAttribute("disabled")).toBe(true);
    expect(document.querySelector(".settings-tiers .is-active")?.textContent).toContain("4 a 8 GB");
    fireEvent.click(screen.getByRole("switch", { name: /Ajuste automático/ }));
    expect(slider.disabled).toBe(false);
    expect(slider.value).toBe("4");
  });

  it("keeps the count the user sees when automatic tuning is switched off, for uploads and on reopening", async () => {
    // The window's own tuning over its local storage, on a computer of 7.6 GB (recommendation: 4 of 8).
    const { services, unmount, reopen } = openWithFakeApi({
      tuning: (s) => ({ ...uploadTuningFor(s.storage.local, s.platform), getSystemInfo: async () => ({ ramGb: 7.6, cpuCount: 8 }) }),
    });
    await openTab("Upload");
    fireEvent.click(screen.getByRole("switch", { name: /Ajuste automático/ }));
    expect((screen.getByRole("slider") as HTMLInputElement).value).toBe("4");
    expect(getUploadConcurrency(services.storage.local)).toBe(4);
    unmount();
    reopen();
    await openTab("Upload");
    expect((screen.getByRole("slider") as HTMLInputElement).value).toBe("4");
  });
});

describe("the diagnostics tab", () => {
  it("frees the return to tier 1 only after a test found it answering", async () => {
    const { services, desktop } = openWithFakeApi();
    await act(async () => {
      // After the storage use answered from tier 1: an answer moves the window to its tier.
      await settle();
      services.api.switchTier(1, true);
      await settle();
    });
    await openTab("Diagnóstico");
    const back = screen.getByRole("button", { name: "Voltar ao tier 1" });
    expect(back.hasAttribute("disabled")).toBe(true);
    expect(back.getAttribute("title")).toBe("Teste os tiers primeiro; o botão libera se o tier 1 responder");

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Testar tiers" }));
      await settle();
    });
    expect(screen.getAllByText(/^Respondeu em \d+ ms$/)).toHaveLength(4);
    expect(back.hasAttribute("disabled")).toBe(false);
    await act(async () => {
      fireEvent.click(back);
      await settle();
    });
    expect(services.api.getTierState().tier).toBe(1);
    expect(screen.queryByRole("button", { name: "Voltar ao tier 1" })).toBeNull();
    expect(desktop.calls.some((c) => c.args.event === "uploader:api-tier-force-primary")).toBe(true);
  });

  it("sends the support report and shows its protocol, once the log has something", async () => {
    const { api } = openWithFakeApi();
    await openTab("Diagnóstico");
    const support = screen.getByRole("button", { name: "Enviar Diagnostico para o suporte" });
    expect(support.hasAttribute("disabled")).toBe(true);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Testar tiers" }));
      await settle();
    });
    expect(support.hasAttribute("disabled")).toBe(false);
    fireEvent.click(support);
    expect(screen.getByText(/^Vão junto: as 1 ocorrência desta aba, o tier em uso, a versão/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText("O que aconteceu?"), { target: { value: "  cai toda tarde " } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Enviar diagnóstico" }));
      await settle();
    });
    expect(screen.getByText("DG-000001").tagName).toBe("STRONG");
    const sent = api.world.diagnosticos![0]!.body;
    expect(sent).toMatchObject({ app: "uploader", observacao: "cai toda tarde", logLinhas: 1, appVersao: "0.2.20" });
    expect(sent.contexto.testeTiers).toHaveLength(4);
    expect(sent.contexto.medicaoResposta).toBeUndefined();
  });
});
