import { act, fireEvent, screen } from "@testing-library/react";
import { AuthProvider } from "../shell/auth";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { renderScreen } from "../testing/renderScreen";
import { memoryStorage } from "../testing/storage";
import { ToastProvider } from "../ui";
import EsteiraView from "./EsteiraView";

const KEY = "vamoli_uploader_esteira_v1:anon";

async function show(local: Storage, props: { initialSelecaoId?: number | null } = {}) {
  const desktop = createFakeDesktop();
  desktop.handle("secret_get", () => null);
  const view = renderScreen(
    <ToastProvider>
      <AuthProvider>
        <EsteiraView {...props} />
      </AuthProvider>
    </ToastProvider>,
    { desktop, env: { local } },
  );
  await act(() => settle());
  return view;
}

const steps = () =>
  [...document.querySelectorAll<HTMLButtonElement>(".esteira-step")].map(
    (b) => `${b.textContent}${b.disabled ? "-" : ""}${b.getAttribute("aria-current") ? "*" : ""}`,
  );

describe("EsteiraView", () => {
  it("chooses a mode, saves the flow at once and resumes it after a restart", async () => {
    const local = memoryStorage();
    const first = await show(local);
    expect(screen.getByText("O que você quer editar?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Esteira de Galeria/ }));
    expect(screen.getByRole("heading", { name: "Esteira de Galeria" })).toBeTruthy();
    expect(steps()).toEqual(["1Fotos*", "2Edição-", "3Revisão-", "4Galeria-"]);
    expect(JSON.parse(local.getItem(KEY)!)).toMatchObject({ version: 1, mode: "galeria", step: "fotos" });
    first.unmount();

    await show(local);
    expect(screen.getByRole("heading", { name: "Esteira de Galeria" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Nova esteira" }));
    expect(screen.getByText("O que você quer editar?")).toBeTruthy();
    expect(JSON.parse(local.getItem(KEY)!).mode).toBeNull();
  });

  it("opens a selection handed over by the selections screen in the studio flow", async () => {
    const local = memoryStorage();
    local.setItem(KEY, JSON.stringify({ version: 1, mode: "galeria", step: "config" }));
    await show(local, { initialSelecaoId: 42 });
    expect(screen.getByRole("heading", { name: "Esteira do Estúdio" })).toBeTruthy();
    expect(steps()[0]).toBe("1Seleção*");
    expect(JSON.parse(local.getItem(KEY)!)).toMatchObject({ mode: "estudio", step: "selecao", selecaoId: 42 });
  });

  it("leaves the layout library with Sair and shows no step bar there", async () => {
    const local = memoryStorage();
    await show(local);
    fireEvent.click(screen.getByRole("button", { name: /Layouts de Convite/ }));
    expect(steps()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Sair" }));
    expect(screen.getByText("O que você quer editar?")).toBeTruthy();
  });
});
