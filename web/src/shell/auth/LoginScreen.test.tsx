import { act, fireEvent, render, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createFakeDesktop, settle, type FakeDesktop } from "../../testing/fakeHost";
import { createInProcessApi, type InProcessApi } from "../../testing/fakeApi";
import { windowServices } from "../../testing/renderScreen";
import { memoryStorage } from "../../testing/storage";
import { ToastProvider } from "../../ui";
import { ServicesProvider } from "../services";
import { AuthProvider, LoginScreen, SESSION_SECRET, useAuth } from ".";

/** One desktop (windows, event bus, a Secret Service) in front of the fake business API. */
function world() {
  const api = createInProcessApi();
  const desktop = createFakeDesktop({ config: { apiTierBases: ["tier1", "tier2", "tier3", "tier4"].map((t) => api.bases[t as "tier1"]) } });
  const secrets = new Map<string, string>();
  desktop.handle("secret_get", ({ key }) => secrets.get(String(key)) ?? null);
  desktop.handle("secret_set", ({ key, value }) => void secrets.set(String(key), String(value)));
  desktop.handle("secret_delete", ({ key }) => void secrets.delete(String(key)));
  return { api, desktop, secrets };
}

function Probe() {
  const { session, loading, signOut } = useAuth();
  if (loading) return <p>carregando</p>;
  if (!session) return <LoginScreen />;
  return (
    <button type="button" onClick={() => void signOut()}>
      Sair de {session.user.username}
    </button>
  );
}

function openWindow(label: string, { api, desktop }: { api: InProcessApi; desktop: FakeDesktop }, local = memoryStorage()) {
  const services = windowServices(desktop, label, { httpFetch: api.fetch, local });
  const view = render(
    <ServicesProvider services={services}>
      <ToastProvider>
        <AuthProvider>
          <Probe />
        </AuthProvider>
      </ToastProvider>
    </ServicesProvider>,
  );
  return { services, local, ...within(view.container), unmount: view.unmount };
}

/** Signs the window in as "demo" through its login screen. */
async function signedIn<W extends ReturnType<typeof openWindow>>(win: W): Promise<W> {
  type(await win.findByPlaceholderText("voce@exemplo.com"), "demo");
  type(win.getByPlaceholderText("••••••••"), "demo1234");
  await submit(win.getByPlaceholderText("voce@exemplo.com"));
  await win.findByText("Sair de demo");
  return win;
}

const type = (field: HTMLElement, value: string) => fireEvent.change(field, { target: { value } });
const press = (el: HTMLElement) => act(async () => void fireEvent.click(el));
const submit = (el: HTMLElement) => act(async () => void fireEvent.submit(el.closest("form")!));

describe("the login screen", () => {
  it("signs in with the two-factor step, remembers the e-mail and keeps the session in the secure store", async () => {
    const w = world();
    const win = openWindow("main", w);
    const email = await win.findByPlaceholderText("voce@exemplo.com");
    type(email, "  demo2fa ");
    type(win.getByPlaceholderText("••••••••"), "nope");
    await submit(email);
    expect(win.getByRole("alert").textContent).toBe("Usuário ou senha inválidos.");
    expect((win.getByPlaceholderText("••••••••") as HTMLInputElement).value).toBe("nope");

    type(win.getByPlaceholderText("••••••••"), "demo1234");
    await submit(email);
    expect(win.getByText("Verificação em duas etapas")).toBeTruthy();
    expect(win.queryByRole("alert")).toBeNull();
    expect(win.local.getItem("uploader.lastEmail")).toBe("demo2fa");

    const code = win.getByPlaceholderText("000000") as HTMLInputElement;
    const verify = win.getByRole("button", { name: "Verificar e entrar" }) as HTMLButtonElement;
    type(code, "12a34-5");
    expect([code.value, verify.disabled]).toEqual(["12345", true]);
    type(code, "1234567");
    expect([code.value, verify.disabled]).toEqual(["123456", false]);
    await submit(code);
    expect(await win.findByText("Sair de demo2fa")).toBeTruthy();
    expect(JSON.parse(w.secrets.get(SESSION_SECRET)!).user.username).toBe("demo2fa");
  });

  it("asks for a one-time code through a chosen channel and signs in with its nine digits", async () => {
    const w = world();
    const win = openWindow("main", w);
    await press(await win.findByRole("tab", { name: "Código" }));
    const email = win.getByPlaceholderText("voce@exemplo.com");
    type(email, "demo2fa@vamoli");
    await submit(email);
    expect(win.getByRole("alert").textContent).toBe("Informe um e-mail válido.");

    type(email, "demo2fa@vamoli.test");
    await submit(email);
    expect(win.getByText("Como deseja receber o código?")).toBeTruthy();
    expect(win.getAllByRole("button").filter((b) => b.className === "channel-option").map((b) => b.textContent?.trim()))
      .toEqual(["E-maild***@vamoli.test", "SMS(**) *****-4321", "WhatsApp(**) *****-4321"]);
    await press(win.getByText("SMS"));
    expect(win.getByText("Enviado por SMS ((**) *****-4321). Válido por 10 minutos.")).toBeTruthy();
    expect(w.api.log().at(-1)?.body).toEqual({ identifier: "demo2fa@vamoli.test", channel: "sms" });

    const code = win.getByPlaceholderText("000000000");
    type(code, "12345678");
    await submit(code);
    expect(win.getByRole("alert").textContent).toBe("Digite o código de 9 dígitos.");
    type(code, "123456789");
    await submit(code);
    expect(await win.findByText("Sair de demo2fa")).toBeTruthy();
    expect(w.api.log().at(-1)?.body).toEqual({ email: "demo2fa@vamoli.test", code: "123456789", remember_me: true });
  });

  it("goes straight to the code when the account has one channel, and back with the tab", async () => {
    const w = world();
    const win = openWindow("main", w);
    await press(await win.findByRole("tab", { name: "Código" }));
    type(win.getByPlaceholderText("voce@exemplo.com"), "demo@vamoli.test");
    await submit(win.getByPlaceholderText("voce@exemplo.com"));
    expect(win.getByText("Enviado por E-mail (d***@vamoli.test). Válido por 10 minutos.")).toBeTruthy();
    await press(win.getByRole("tab", { name: "Senha" }));
    await press(win.getByRole("tab", { name: "Código" }));
    expect(win.getByRole("button", { name: "Continuar" })).toBeTruthy();
  });

  it("focuses the e-mail at the first frame and again once the window has settled, unless the user has gone to another field", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      for (const [goesTo, focused] of [[null, "voce@exemplo.com"], ["••••••••", "••••••••"]] as const) {
        const win = openWindow("main", world());
        const email = await win.findByPlaceholderText("voce@exemplo.com");
        await act(async () => void vi.advanceTimersByTime(50));
        expect(document.activeElement).toBe(email);
        if (goesTo) win.getByPlaceholderText(goesTo).focus();
        else email.blur();
        await act(async () => void vi.advanceTimersByTime(1_200));
        expect(document.activeElement).toBe(win.getByPlaceholderText(focused));
        win.unmount();
      }
      // A slow first frame: the user is already typing the password when it comes.
      const frames: FrameRequestCallback[] = [];
      const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(cb));
      const win = openWindow("main", world());
      const password = await win.findByPlaceholderText("••••••••");
      password.focus();
      raf.mockRestore();
      act(() => frames.splice(0).forEach((frame) => frame(0)));
      await act(async () => void vi.advanceTimersByTime(1_300));
      expect(document.activeElement).toBe(password);
      win.unmount();
    } finally {
      vi.useRealTimers();
    }
  });

  it("sends the forgotten-password request with the password tab's e-mail", async () => {
    const w = world();
    const win = openWindow("main", w);
    type(await win.findByPlaceholderText("voce@exemplo.com"), " demo@vamoli.test ");
    await press(win.getByRole("button", { name: "Esqueci a senha" }));
    const field = win.getByPlaceholderText("voce@exemplo.com") as HTMLInputElement;
    expect(field.value).toBe("demo@vamoli.test");
    type(field, "  ");
    await submit(field);
    expect(win.getByRole("alert").textContent).toBe("Informe o e-mail da sua conta.");
    type(field, "ninguem@vamoli.test");
    await submit(field);
    expect(win.getByText("Verifique seu e-mail")).toBeTruthy();
    expect(win.getByText("Se o e-mail existir, você receberá instruções para redefinir sua senha.")).toBeTruthy();
    await press(win.getByRole("button", { name: "Voltar ao login" }));
    expect(win.getByRole("button", { name: "Entrar" })).toBeTruthy();
  });
});

describe("the session across windows", () => {
  it("a sign-out in a child window signs the main window out, and nobody broadcasts it again", async () => {
    const w = world();
    const main = await signedIn(openWindow("main", w));

    const child = openWindow("child-settings", w);
    await press(await child.findByText("Sair de demo"));
    await act(settle);
    expect(await main.findByRole("button", { name: "Entrar" })).toBeTruthy();
    expect(w.secrets.has(SESSION_SECRET)).toBe(false);
    const emits = w.desktop.calls.filter((c) => c.cmd === "plugin:event|emit" && c.args.event === "uploader:signout");
    expect(emits.map((c) => c.label)).toEqual(["child-settings"]);
  });

  it("a 401 signs out only the window that got it", async () => {
    const w = world();
    const main = await signedIn(openWindow("main", w));
    const child = openWindow("child-settings", w);
    await child.findByText("Sair de demo");

    w.api.fault({ action: "status", status: 401, body: { message: "Token inválido." } });
    await act(async () => {
      await child.services.api.apiRequest("/api/membership/auth/me").catch(() => {});
    });
    expect(await child.findByRole("button", { name: "Entrar" })).toBeTruthy();
    await act(settle);
    expect(main.getByText("Sair de demo")).toBeTruthy();
  });
});
