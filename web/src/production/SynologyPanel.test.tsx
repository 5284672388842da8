import { act, fireEvent, screen } from "@testing-library/react";
import { AuthProvider } from "../shell/auth";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { renderScreen } from "../testing/renderScreen";
import { memoryStorage } from "../testing/storage";
import { ToastProvider } from "../ui";
import { SynologyPanel } from "./SynologyPanel";

const PREFS = "vamoli_uploader_esteira_prefs_v1:7";

function setup(prefs?: unknown, nas: { secret?: string; login?: () => string } = {}) {
  const desktop = createFakeDesktop();
  const secrets = new Map<string, string>(nas.secret ? [["synology.password.7", nas.secret]] : []);
  desktop.handle("secret_get", (a) => secrets.get(a.key as string) ?? null);
  desktop.handle("secret_set", (a) => void secrets.set(a.key as string, a.value as string));
  desktop.handle("secret_delete", (a) => void secrets.delete(a.key as string));
  desktop.handle("syno_login", nas.login ?? (() => "sid-1"));
  desktop.handle("syno_logout", () => null);
  desktop.handle("syno_clear_cache", () => null);
  const local = memoryStorage();
  if (prefs) local.setItem(PREFS, JSON.stringify(prefs));
  const view = renderScreen(
    <ToastProvider>
      <AuthProvider>
        <SynologyPanel tenantId="7" />
      </AuthProvider>
    </ToastProvider>,
    { desktop, env: { local } },
  );
  return { desktop, secrets, local, view };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe("SynologyPanel", () => {
  it("moves a password left in the preferences into the secure store", async () => {
    const { secrets, local } = setup({ synology: { host: "nas", port: 5001, https: true, account: "ana", password: "old", folders: ["/photo"] } });
    await act(() => settle());
    expect(secrets.get("synology.password.7")).toBe("old");
    expect(JSON.parse(local.getItem(PREFS)!).synology.password).toBe("");
    expect(field("Senha").value).toBe("old");
  });

  it.each<[string, string | null, string, string]>([
    ["signs the saved connection in again and shows it live", "sid-9", "Conectado", "O NAS está disponível para a Esteira de Edição."],
    ["says the saved connection failed instead of asking for filled fields", null, "Desconectado", "Não foi possível conectar ao Synology."],
  ])("%s", async (_what, sid, badge, footer) => {
    const { desktop } = setup({ synology: { host: "nas", port: 5001, https: true, account: "ana", password: "", folders: ["/photo"] } }, {
      secret: "pw", login: () => { if (!sid) throw new Error("Senha incorreta."); return sid; },
    });
    await act(() => settle());
    expect(desktop.calls.find((c) => c.cmd === "syno_login")?.args).toMatchObject({ host: "nas", account: "ana", password: "pw" });
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.getByText(footer)).toBeTruthy();
    expect(screen.queryByText("Preencha os dados e conecte para validar o acesso.")).toBeNull();
  });

  it("asks for host, account and a folder before connecting", async () => {
    const { desktop } = setup();
    await act(() => settle());
    fireEvent.click(screen.getByRole("button", { name: "Conectar NAS" }));
    expect(await screen.findByText("Informe host, conta e ao menos uma pasta do NAS.")).toBeTruthy();
    expect(desktop.calls.some((c) => c.cmd === "syno_login")).toBe(false);
  });

  it("connects with what was typed, keeps the password out of local storage, and disconnects", async () => {
    const { desktop, secrets, local } = setup();
    await act(() => settle());
    const changed = vi.fn();
    window.addEventListener("esteira:synology-changed", changed);
    fireEvent.change(field("Host ou IP"), { target: { value: "  192.168.0.10 " } });
    fireEvent.change(field("Porta"), { target: { value: "0" } });
    fireEvent.change(field("Conta DSM"), { target: { value: "ana" } });
    fireEvent.change(field("Senha"), { target: { value: "pw 1" } });
    fireEvent.change(field("Caminho da pasta no NAS"), { target: { value: " /photo/2026 " } });
    fireEvent.keyDown(field("Caminho da pasta no NAS"), { key: "Enter" });
    expect(screen.getByText("1 pasta")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Conectar NAS" }));
      await settle();
    });
    expect(desktop.calls.find((c) => c.cmd === "syno_login")?.args).toEqual({
      host: "192.168.0.10", port: 5001, https: true, allowInvalidCert: false, account: "ana", password: "pw 1" });
    expect(screen.getByText("Conectado")).toBeTruthy();
    expect(secrets.get("synology.password.7")).toBe("pw 1");
    expect(local.getItem(PREFS)).not.toContain("pw 1");
    expect(changed).toHaveBeenCalledTimes(1);

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Desconectar" }));
      await settle();
    });
    expect(screen.getByText("Desconectado")).toBeTruthy();
    expect(secrets.has("synology.password.7")).toBe(false);
    expect(JSON.parse(local.getItem(PREFS)!).synology).toBeUndefined();
    expect(changed).toHaveBeenCalledTimes(2);
    window.removeEventListener("esteira:synology-changed", changed);
  });
});
