import { fireEvent, screen, waitFor } from "@testing-library/react";
import { Suspense } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Session } from "../shell/auth";
import type { ServicesEnv } from "../boot/services";
import { renderScreen } from "../testing/renderScreen";
import ChildWindowRoot from "./ChildWindowRoot";

const auth = vi.hoisted(() => ({
  state: { session: null as Session | null, loading: false },
  signOut: (async () => true) as () => Promise<boolean>,
}));
vi.mock("../shell/auth", async (original) => ({
  ...(await original<typeof import("../shell/auth")>()),
  useAuth: () => ({ ...auth.state, signOut: auth.signOut }),
}));

const SESSION: Session = { token: "t", user: { id: 1, username: "ana" }, tenant: { id: 7 } };

const renderView = (query: string, env?: ServicesEnv) => {
  const params = new URLSearchParams(query);
  return renderScreen(
    <Suspense fallback={null}>
      <ChildWindowRoot view={params.get("view") ?? ""} query={params} />
    </Suspense>,
    { label: "child-test", ...(env ? { env } : {}) },
  );
};

beforeEach(() => {
  auth.state = { session: null, loading: false };
  auth.signOut = async () => true;
});

describe("the child-window root", () => {
  it.each([
    ["settings", "view=settings", "Sessão expirada. Feche esta janela e entre novamente no app."],
    ["an unknown view", "view=nada", "Sessão expirada. Feche esta janela e entre novamente no app."],
    ["the photo preview", "view=photo-preview&url=u&nome=IMG_1.jpg", "IMG_1.jpg"],
    ["the photo editor without a url", "view=foto-editor", "Foto não informada. Feche e abra novamente."],
  ])("signed out, %s shows its gate's answer", async (_, query, text) => {
    renderView(query);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it.each([
    ["an unknown view", "view=nada", "Tela desconhecida."],
    ["settings", "view=settings", "Configurações"],
    ["an appointment that was not handed over", "view=agenda-detalhe&id=3",
      "Agendamento não encontrado. Feche e abra novamente."],
  ])("signed in, %s shows %s", async (_, query, text) => {
    auth.state = { session: SESSION, loading: false };
    renderView(query);
    // A view's chunk is loaded lazily; the first import of a large one is slow on a busy machine.
    expect(await screen.findByText(text, undefined, { timeout: 15_000 })).toBeTruthy();
  });

  it("keeps the undecorated category editor's frame, title and \"Fechar\" while the category loads", async () => {
    auth.state = { session: SESSION, loading: false };
    renderView("view=gtv-categoria&id=6"); // the service never answers
    expect(await screen.findByRole("heading", { name: "Editar categoria" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Fechar" })).toBeTruthy();
  });

  it.each([
    ["a failed load", 404, { message: "Galeria não encontrada" }],
    ["an answer without the gallery", 200, {}],
  ])("the gallery editor says it could not load the gallery after %s", async (_, status, body) => {
    auth.state = { session: SESSION, loading: false };
    renderView("view=editar-galeria&id=4", {
      httpFetch: async () => ({ ok: status < 300, status, statusText: "", text: async () => JSON.stringify(body) }),
    });
    expect(await screen.findByText("Não foi possível carregar a galeria.")).toBeTruthy();
  });

  it("shows a spinner while the session loads", () => {
    auth.state = { session: null, loading: true };
    renderView("view=settings");
    expect(screen.getByRole("progressbar")).toBeTruthy();
    expect(screen.queryByText(/Sessão expirada/)).toBeNull();
  });

  it("reads the handed-over appointment once and removes it from storage", async () => {
    auth.state = { session: SESSION, loading: false };
    const params = new URLSearchParams("view=agenda-detalhe&id=3");
    const { services } = renderScreen(
      <Suspense fallback={null}>
        <ChildWindowRoot view="agenda-detalhe" query={params} />
      </Suspense>,
      { label: "child-agenda-3", env: { local: (() => {
        const s = new Map([["agenda-detalhe-3", JSON.stringify({ id: 3, formando_nome: "Ana" })]]);
        return { getItem: (k: string) => s.get(k) ?? null, setItem: (k: string, v: string) => void s.set(k, v),
          removeItem: (k: string) => void s.delete(k), clear: () => s.clear(), key: () => null, length: 0 } as Storage;
      })() } },
    );
    expect(await screen.findByText("ANA")).toBeTruthy();
    expect(services.storage.local!.getItem("agenda-detalhe-3")).toBeNull();
  });

  it.each([
    ["closes once the remembered session is gone", true],
    ["stays open when the secure store keeps it", false],
  ])("the settings window's \"Sair\" signs this window out itself and %s", async (_, removed) => {
    auth.state = { session: SESSION, loading: false };
    let resolve!: (removed: boolean) => void;
    const signOut = vi.fn(() => new Promise<boolean>((r) => (resolve = r)));
    auth.signOut = signOut;
    const { desktop, services } = renderView("view=settings");
    const emitted = vi.spyOn(services.events, "emitSignout");
    fireEvent.click(await screen.findByRole("button", { name: "Sair" }));
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(emitted).not.toHaveBeenCalled();
    expect(desktop.windows.has("child-test")).toBe(true);
    resolve(removed);
    await waitFor(() => expect(desktop.windows.has("child-test")).toBe(!removed));
  });
});
