import { createPrintFolder, PRINT_DIR_KEY, printFileName, splitSaveTarget, type PrintFolderDeps } from "./printFolder";

function makeDeps(overrides: Partial<PrintFolderDeps> = {}) {
  const store = new Map<string, string>();
  const deps: PrintFolderDeps = {
    storage: {
      getItem: (k) => store.get(k) ?? null,
      setItem: (k, v) => void store.set(k, v),
      removeItem: (k) => void store.delete(k),
    },
    isDesktopApp: true,
    invoke: vi.fn(async (_: string, { dir, filename }: { dir: string; filename: string }) => `${dir}/${filename}`) as never,
    openDialog: vi.fn(async () => null),
    saveDialog: vi.fn(async () => null),
    ...overrides,
  };
  return { deps, store };
}

it.each([
  ["IMG_001.CR2", "IMG_001.jpg"],
  [".jpg", "impressao.jpg"],
  ["a.b.png", "a.b.jpg"],
  ["semextensao", "semextensao.jpg"],
  ["name.", "name..jpg"],
  ["", "impressao.jpg"],
])("printFileName(%j) is %j", (name, want) => expect(printFileName(name)).toBe(want));

it.each([
  ["/fotos/editada", { dir: "/fotos", filename: "editada.jpg" }],
  ["/fotos/A.JPEG", { dir: "/fotos", filename: "A.JPEG" }],
  ["C:\\fotos\\b.jpg", { dir: "C:\\fotos", filename: "b.jpg" }],
  ["solta.png", { dir: "", filename: "solta.png.jpg" }],
])("splitSaveTarget(%j)", (path, want) => expect(splitSaveTarget(path)).toEqual(want));

it("stores, clears and chooses the printer folder", async () => {
  const openDialog = vi.fn(async () => "/mnt/impressora");
  const { deps, store } = makeDeps({ openDialog });
  const folder = createPrintFolder(deps);
  expect(await folder.getPrintDir()).toBe("");

  await folder.setPrintDir("/antiga");
  expect(await folder.choosePrintDir()).toBe("/mnt/impressora");
  expect(openDialog).toHaveBeenCalledWith({
    directory: true,
    multiple: false,
    title: "Escolha a pasta da impressora",
    defaultPath: "/antiga",
  });
  expect(store.get(PRINT_DIR_KEY)).toBe("/mnt/impressora");

  openDialog.mockResolvedValueOnce(null as never);
  expect(await folder.choosePrintDir()).toBeNull();
  expect(store.get(PRINT_DIR_KEY)).toBe("/mnt/impressora"); // a cancelled dialog keeps it

  await folder.setPrintDir("");
  expect(store.has(PRINT_DIR_KEY)).toBe(false);
});

it("answers null outside the desktop application without a dialog", async () => {
  const { deps } = makeDeps({ isDesktopApp: false });
  const folder = createPrintFolder(deps);
  expect(await folder.choosePrintDir()).toBeNull();
  expect(await folder.chooseSaveTarget("/x.jpg")).toBeNull();
  expect(deps.openDialog).not.toHaveBeenCalled();
  expect(deps.saveDialog).not.toHaveBeenCalled();
});

it("sends print files without their data-URL head", async () => {
  const { deps } = makeDeps();
  const folder = createPrintFolder(deps);
  await folder.savePrintFile("/p", "a.jpg", "data:image/jpeg;base64,Zm9v");
  await folder.savePrintFile("/p", "b.pdf", "Zm9v");
  expect(vi.mocked(deps.invoke).mock.calls).toEqual([
    ["save_print_file", { dir: "/p", filename: "a.jpg", dataBase64: "Zm9v" }],
    ["save_print_file", { dir: "/p", filename: "b.pdf", dataBase64: "Zm9v" }],
  ]);
});

it("chooses where an edited photo is saved", async () => {
  const saveDialog = vi.fn(async () => "/fotos/nova");
  const { deps } = makeDeps({ saveDialog });
  expect(await createPrintFolder(deps).chooseSaveTarget("/fotos/IMG_1.jpg")).toEqual({
    dir: "/fotos",
    filename: "nova.jpg",
  });
  expect(saveDialog).toHaveBeenCalledWith({
    title: "Salvar foto editada",
    defaultPath: "/fotos/IMG_1.jpg",
    filters: [{ name: "Imagem JPEG", extensions: ["jpg", "jpeg"] }],
  });
});
