import { describe, expect, it, vi } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { windowServices } from "../testing/renderScreen";
import { memoryStorage } from "../testing/storage";

describe("child windows", () => {
  it("keeps one window per label and brings an open one forward", async () => {
    const desktop = createFakeDesktop();
    const { windows } = windowServices(desktop, "main");
    expect(await windows.openSettingsWindow()).toBe(true);
    expect(await windows.openSettingsWindow()).toBe(true);
    expect(await windows.openSelecaoDetalheWindow({ id: 5 })).toBe(true);
    expect(await windows.openSelecaoDetalheWindow({ id: 7 })).toBe(true);
    expect(await windows.openSelecaoDetalheWindow({ id: 5, nome: "outra" })).toBe(true);
    expect([...desktop.windows.keys()]).toEqual(["main", "child-settings", "child-selecao-5", "child-selecao-7"]);
    expect(desktop.windows.get("child-settings")!.ops).toEqual(["set_focus"]);
    // A second opening only focuses: the first window keeps its parameters and title.
    expect(desktop.windows.get("child-selecao-5")).toMatchObject({ ops: ["set_focus"], title: "Seleção #5" });
    expect(desktop.callsOf("main", "plugin:webview")).toHaveLength(3);
  });

  it("opens a label again once its window closed, and answers false when creation fails", async () => {
    const desktop = createFakeDesktop();
    const { windows } = windowServices(desktop, "main");
    await windows.openSettingsWindow();
    await windowServices(desktop, "child-settings").windows.closeCurrentWindow();
    expect(desktop.windows.has("child-settings")).toBe(false);
    desktop.fail("plugin:webview|create_webview_window", "a window with label `child-settings` already exists");
    expect(await windows.openSettingsWindow()).toBe(false);
    desktop.fail("plugin:webview|create_webview_window", undefined);
    expect(await windows.openSettingsWindow()).toBe(true);
  });

  it("hands a new photo to the open preview window instead of opening another", async () => {
    const desktop = createFakeDesktop();
    const { windows } = windowServices(desktop, "main");
    expect(await windows.openPhotoPreview({ url: "https://cdn.test/1.jpg", nome: "1.jpg" })).toBe(true);
    const preview = windowServices(desktop, "child-preview");
    const got: unknown[] = [];
    await preview.events.onPreviewSet((photo) => got.push(photo));
    expect(await windows.toPreviewPhoto({ id: 2, galeria_id: 3, url_medium: "https://cdn.test/2m.jpg",
      url_download: "https://cdn.test/2.jpg", nome_arquivo: "2.jpg", face_count: 0 })).toBe(true);
    await settle();
    expect(got).toEqual([{ url: "https://cdn.test/2.jpg", urlAlta: "https://cdn.test/2.jpg", nome: "2.jpg", fotoId: 2,
      galeriaId: 3, faceCount: 0 }]);
    expect([...desktop.windows.keys()]).toEqual(["main", "child-preview"]);
    expect(desktop.windows.get("child-preview")!.ops).toContain("set_focus");
    expect(await windows.toPreviewPhoto({ id: 4 })).toBe(false);
  });

  it("in a plain browser answers false, and the preview opens a tab", async () => {
    const openTab = vi.fn();
    const { windows } = windowServices(createFakeDesktop(), undefined, { openTab });
    expect(await windows.openSettingsWindow()).toBe(false);
    expect(await windows.openPhotoPreview({ url: "https://cdn.test/1.jpg" })).toBe(true);
    expect(openTab).toHaveBeenCalledWith("https://cdn.test/1.jpg");
    await expect(windows.setWindowMode("app")).resolves.toBeUndefined();
    await expect(windows.quitApp()).resolves.toBeUndefined();
  });

  it("stores the appointment for its window before opening it", async () => {
    const desktop = createFakeDesktop();
    const local = memoryStorage();
    const { windows } = windowServices(desktop, "main", { local });
    await windows.openAgendaDetalheWindow({ id: 8, formando_nome: "Ana", telefone: "9" });
    expect(JSON.parse(local.getItem("agenda-detalhe-8")!)).toEqual({ id: 8, formando_nome: "Ana", telefone: "9" });
    local.failWrites = true;
    expect(await windows.openAgendaDetalheWindow({ id: 9 })).toBe(true);
    expect(desktop.windows.get("child-agenda-9")!.title).toBe("Agendamento · Agendamento");
  });
});

describe("window mode and quitting", () => {
  it.each([
    ["login", ["unmaximize", "set_resizable false", "set_min_size 460x640", "set_size 460x640", "center"]],
    ["app", ["set_resizable true", "set_min_size 980x660", "set_size 1280x840", "center"]],
  ] as const)("%s mode goes through its steps in order", async (mode, ops) => {
    const desktop = createFakeDesktop();
    const { windows } = windowServices(desktop, "main");
    await windows.setWindowMode(mode);
    expect(desktop.windows.get("main")!.ops).toEqual(ops);
  });

  it("carries on when a step fails", async () => {
    const desktop = createFakeDesktop();
    desktop.fail("plugin:window|unmaximize", "no window manager");
    desktop.fail("plugin:window|set_min_size", "refused");
    const { windows } = windowServices(desktop, "main");
    await windows.setWindowMode("login");
    expect(desktop.windows.get("main")!.ops).toEqual(["set_resizable false", "set_size 460x640", "center"]);
  });

  it.each([
    ["exit works", [], { exitCode: 0 }, [], true],
    ["exit fails: the window closes", ["plugin:process|exit"], { exitCode: null }, ["close"], true],
    ["both fail: the request is cleared", ["plugin:process|exit", "plugin:window|close"], { exitCode: null }, [], false],
  ])("quitApp when %s", async (_, failing, process, ops, flag) => {
    const desktop = createFakeDesktop();
    for (const cmd of failing) desktop.fail(cmd, "falhou");
    const { windows } = windowServices(desktop, "main");
    await windows.quitApp();
    expect(desktop.process).toMatchObject(process);
    expect(desktop.windows.get("main")?.ops ?? ["close"]).toEqual(ops);
    expect(windows.consumeQuitRequest()).toBe(flag);
    expect(windows.consumeQuitRequest()).toBe(false);
  });
});
