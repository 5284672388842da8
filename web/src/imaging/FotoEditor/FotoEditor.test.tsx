import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createInProcessApi } from "../../testing/fakeApi";
import { createFakeDesktop } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { FotoEditor } from "./FotoEditor";

// The photo itself cannot be decoded here (no canvas): the editor shows the read failure and its
// preset panel works against the in-process fake API.
function setup(files: Record<string, string> = {}) {
  const api = createInProcessApi();
  const view = renderScreen(
    <ToastProvider>
      <FotoEditor localPath="/fotos/IMG_1.CR2" nome="IMG_1.CR2" display="modal" />
    </ToastProvider>,
    {
      desktop: createFakeDesktop({ config: { apiTierBases: (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]) } }),
      env: { httpFetch: api.fetch },
    },
  );
  const session = api.signIn("demo");
  view.services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  view.desktop.handle("read_image_data_url", () => {
    throw "Não foi possível abrir a imagem: inexistente";
  });
  view.desktop.handle("plugin:dialog|open", () => Object.keys(files));
  view.desktop.handle("read_text_file", ({ path }) => {
    const text = files[String(path)];
    if (text === undefined) throw "Não foi possível ler o arquivo: x";
    return text;
  });
  return { ...view, api };
}

const presetRequests = (api: ReturnType<typeof createInProcessApi>) =>
  api.log().filter((e) => e.path.includes("foto-presets")).map((e) => `${e.method} ${e.path}`);

describe("the photo editor's presets", () => {
  it("saves the current set for the company and lists it under Geral", async () => {
    const { api } = setup();
    expect(await screen.findByText("Não foi possível abrir a imagem: inexistente")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Salvar predefinição/ }));
    fireEvent.change(screen.getByPlaceholderText("Nome da predefinição"), { target: { value: "  Estúdio novo  " } });
    fireEvent.click(screen.getByLabelText("Disponibilizar para toda a empresa"));
    fireEvent.keyDown(screen.getByPlaceholderText("Nome da predefinição"), { key: "Enter" });
    expect(await screen.findByText('Predefinição "Estúdio novo" salva para toda a empresa.')).toBeTruthy();
    await waitFor(() => expect(screen.queryByPlaceholderText("Nome da predefinição")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: /^Geral/ }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Estúdio novo" })).toBeTruthy());
    const saved = api.log().find((e) => e.method === "POST" && e.path.endsWith("foto-presets"));
    expect(saved?.body).toMatchObject({ nome: "Estúdio novo", escopo: "tenant", ajustes: { autoLevels: true, exposure: 0 } });
  });

  it("imports the readable Lightroom files that hold values and skips the rest", async () => {
    const xmp = '<x crs:Exposure2012="+0.50" crs:Contrast2012="400"><crs:Name><rdf:Alt><rdf:li>Luz</rdf:li></rdf:Alt></crs:Name></x>';
    const { api } = setup({ "/p/a.xmp": xmp, "/p/vazio.xmp": "<x/>", "/p/sumiu.lrtemplate": undefined as unknown as string });
    await screen.findByText("Não foi possível abrir a imagem: inexistente");
    fireEvent.click(screen.getByRole("button", { name: /Importar do Lightroom/ }));
    expect(await screen.findByText("1 preset do Lightroom importado.")).toBeTruthy();
    const sent = api.log().find((e) => e.path.endsWith("import-lightroom"));
    expect(sent?.body).toMatchObject({ escopo: "usuario", presets: [{ nome: "Luz", ajustes: { exposure: 50, contrast: 100, autoLevels: false } }] });
    fireEvent.click(screen.getByRole("button", { name: /^Suas/ }));
    fireEvent.click(await screen.findByRole("button", { name: /^Importadas/ }));
    const imported = screen.getByRole("button", { name: /^Importadas/ }).closest("section")!;
    expect(within(imported).getByRole("button", { name: "Luz" })).toBeTruthy();
    expect(presetRequests(api).filter((r) => r.startsWith("POST"))).toHaveLength(1);
  });
});
