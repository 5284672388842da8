import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { EDITOR_STATE_KEY } from "../../lib/storageKeys";
import { renderScreen } from "../../testing/renderScreen";
import { memoryStorage } from "../../testing/storage";
import { ToastProvider } from "../../ui";
import { DEFAULT_ADJUSTMENTS, renderEditJob } from "../engine";
import { createEditedThumbs } from "./editedThumbs";
import { developingEnv } from "../../testing/developingEnv";
import { EditorView, type EditorViewProps } from "./EditorView";

function setup(local = memoryStorage(), editedThumbs?: EditorViewProps["editedThumbs"]) {
  const view = renderScreen(
    <ToastProvider>
      <EditorView editedThumbs={editedThumbs} />
    </ToastProvider>,
    { env: { local } },
  );
  view.desktop.handle("plugin:dialog|open", () => "/fotos/turma");
  view.desktop.handle("list_dir_images", ({ path }) => [`${path}/a.jpg`, `${path}/b.jpg`]);
  view.desktop.handle("read_image_data_url", () => {
    throw "Não foi possível ler a imagem: sem acesso";
  });
  return { ...view, local };
}

describe("the editor section", () => {
  it("adds a folder as a collection, keeps it across restarts and removes with Delete outside text fields", async () => {
    const { local, unmount } = setup();
    fireEvent.click(screen.getAllByRole("button", { name: /Adicionar pasta/ })[0]!);
    expect(await screen.findByText("2 fotos")).toBeTruthy();
    expect(screen.getByTitle("/fotos/turma").textContent).toContain("turma");
    await waitFor(() =>
      expect(JSON.parse(local.getItem(EDITOR_STATE_KEY)!)).toMatchObject({ activeCol: "/fotos/turma", selectedId: "/fotos/turma/a.jpg" }));

    // The photo cannot be read here; the editor shows why and its panels stay usable.
    expect(await screen.findByText("Não foi possível ler a imagem: sem acesso")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Salvar predefinição/ }));
    const field = screen.getByPlaceholderText("Nome da predefinição");
    fireEvent.keyDown(field, { key: "Delete" });
    expect(screen.getByText("2 fotos")).toBeTruthy();
    fireEvent.keyDown(document.body, { key: "Delete" });
    expect(await screen.findByText("1 foto")).toBeTruthy();
    unmount();

    setup(local);
    expect(await screen.findByText("1 foto")).toBeTruthy();
    expect(screen.getByTitle("/fotos/turma/b.jpg")).toBeTruthy();
  });

  it("says when nothing is edited, and warns once when the storage is full", async () => {
    const local = memoryStorage();
    local.failWrites = true;
    setup(local);
    fireEvent.click(screen.getAllByRole("button", { name: /Adicionar pasta/ })[0]!);
    await screen.findByText("2 fotos");
    // Toasts leave after a few seconds: each check follows its cause at once.
    expect(await screen.findAllByText(/armazenamento local está cheio/)).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Remover coleção turma" }));
    expect(await screen.findByText("Nenhuma coleção ainda")).toBeTruthy();
    expect(screen.queryAllByText(/armazenamento local está cheio/).length).toBeLessThanOrEqual(1);
    fireEvent.click(screen.getByRole("button", { name: /Exportar editadas/ }));
    expect(await screen.findByText("Nenhuma foto editada para exportar.")).toBeTruthy();
  });

  it("shows an edited photo in the filmstrip as developed, and a plain one as it is, once the kept photos are allowed again", async () => {
    const local = memoryStorage();
    const photo = (name: string) => ({ id: `/fotos/${name}`, path: `/fotos/${name}`, name, collectionId: "__avulsas" });
    local.setItem(
      EDITOR_STATE_KEY,
      JSON.stringify({
        collections: [{ id: "__avulsas", name: "Fotos avulsas" }],
        photos: [photo("a.jpg"), photo("b.jpg")],
        edits: { "/fotos/a.jpg": { ...DEFAULT_ADJUSTMENTS, saturation: -100 } },
        activeCol: "all",
        selectedId: "/fotos/b.jpg",
        sidebarHidden: false,
        stripHidden: false,
      }),
    );
    const developing = developingEnv();
    const read: string[] = [];
    const { desktop } = setup(
      local,
      createEditedThumbs({
        readSource: async (path) => {
          read.push(path);
          return new Blob([path]);
        },
        render: (job) => renderEditJob(job, developing.env),
        toUrl: developing.toUrl,
        revoke: () => {},
      }),
    );
    // The photos of the last run are allowed on the asset scheme again: until then no thumbnail is
    // asked for, as the refusal it would get stays in the picture.
    let allow = () => {};
    const allowed: unknown[] = [];
    desktop.handle("authorize_asset_paths", ({ paths }) => {
      allowed.push(paths);
      return new Promise<null>((resolve) => (allow = () => resolve(null)));
    });
    const img = (path: string) => screen.getByTitle(path).querySelector("img")?.getAttribute("src") ?? "";
    await waitFor(() => expect(allowed).toEqual([["/fotos/a.jpg", "/fotos/b.jpg"]]));
    await new Promise((r) => setTimeout(r, 400));
    expect([img("/fotos/a.jpg"), img("/fotos/b.jpg"), read]).toEqual(["", "", []]);
    allow();
    await waitFor(() => expect(img("/fotos/a.jpg")).toMatch(/^blob:224x168\/rgb\((\d+),\1,\1\)$/));
    expect(img("/fotos/b.jpg")).toMatch(/^asset:/);
    expect(read).toEqual(["/fotos/a.jpg"]);
  });
});
