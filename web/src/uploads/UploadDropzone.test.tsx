import { useState } from "react";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { DRAG_DROP_EVENT } from "../platform";
import { createFakeDesktop, settle, type FakeDesktop } from "../testing/fakeHost";
import { renderScreen } from "../testing/renderScreen";
import { memoryStorage } from "../testing/storage";
import { ServicesProvider } from "../shell/services";
import { ToastProvider } from "../ui";
import { UploadsContext, type UploadItemInput, type UploadsValue, type UploadTarget } from "./context";
import { NativeDropWatch, UNCLAIMED_DROP_TEXT, UploadDropzone, type UploadDropzoneProps } from "./UploadDropzone";

const gallery: UploadTarget = { kind: "gallery", id: 7, nome: "Turma A" };

type Added = { target: UploadTarget; items: UploadItemInput[] };

function uploadsValue(added: Added[]): UploadsValue {
  return { addFiles: async (target, items) => void added.push({ target, items: [...items] }) } as UploadsValue;
}

type Zone = Partial<UploadDropzoneProps> & { key?: string };

function setup(zones: Zone[], options: { label?: string | undefined; local?: Storage } = {}) {
  const desktop = createFakeDesktop();
  const added: Added[] = [];
  const folders = new Map<string, string[]>();
  desktop.handle("authorize_asset_paths", () => null);
  desktop.handle("expand_dropped_paths", (args) => {
    const exts = new Set(args.exts as string[]);
    return (args.paths as string[])
      .flatMap((p) => folders.get(p) ?? [p])
      .filter((p) => exts.has(p.slice(p.lastIndexOf(".") + 1).toLowerCase()));
  });
  const ui = (list: Zone[]) => (
    <ToastProvider>
      <UploadsContext.Provider value={uploadsValue(added)}>
        {list.map(({ key, ...props }, i) => (
          <UploadDropzone key={key ?? i} target={gallery} {...props} />
        ))}
      </UploadsContext.Provider>
    </ToastProvider>
  );
  const rendered = renderScreen(ui(zones), {
    desktop,
    label: "label" in options ? options.label : "main",
    env: options.local ? { local: options.local } : {},
  });
  return { ...rendered, added, folders };
}

async function emitDrag(desktop: FakeDesktop, payload: unknown) {
  await act(async () => {
    desktop.emitFrom("", DRAG_DROP_EVENT, payload);
    await settle();
  });
}

const dropPaths = (desktop: FakeDesktop, paths: string[]) =>
  emitDrag(desktop, { type: "drop", paths, position: { x: 40, y: 40 } });

const toasts = () => [...document.querySelectorAll(".toast__message")].map((t) => t.textContent);

describe("UploadDropzone inside the application", () => {
  it("queues the images of a dropped folder as path items, and shows the drag on the way", async () => {
    const { desktop, added, folders } = setup([{}]);
    folders.set("/fotos", ["/fotos/a.jpg", "/fotos/b.JPG", "/fotos/notas.txt", "/fotos/sub/c.png"]);
    await act(settle);

    await emitDrag(desktop, { type: "enter", paths: ["/fotos"], position: { x: 10, y: 10 } });
    expect(screen.getByText("Solte para adicionar à fila")).toBeTruthy();
    await dropPaths(desktop, ["/fotos"]);

    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]).toEqual({
      target: gallery,
      items: [
        { path: "/fotos/a.jpg", name: "a.jpg" },
        { path: "/fotos/b.JPG", name: "b.JPG" },
        { path: "/fotos/sub/c.png", name: "c.png" },
      ],
    });
    expect(screen.getByText("Arraste fotos ou pastas para enviar")).toBeTruthy();
    expect(desktop.callsOf("main", "expand_dropped_paths")).toHaveLength(1);
  });

  it("says so when nothing dropped is an image, and honours the zone's extensions", async () => {
    const { desktop, added } = setup([{ extensions: ["jpg"] }]);
    await act(settle);
    await dropPaths(desktop, ["/notas.txt"]);
    await waitFor(() => expect(toasts()).toEqual(["Nenhuma imagem reconhecida no que foi arrastado."]));
    await dropPaths(desktop, ["/a.png", "/b.jpg"]);
    await waitFor(() => expect(added.map((a) => a.items)).toEqual([[{ path: "/b.jpg", name: "b.jpg" }]]));
  });

  it("gives drops only to the zone mounted last, and to the earlier one again once it goes", async () => {
    const desktop = createFakeDesktop();
    desktop.handle("expand_dropped_paths", (args) => args.paths);
    const added: Added[] = [];
    const other: UploadTarget = { kind: "selecao", id: 3, nome: "Seleção" };
    const ui = (both: boolean) => (
      <ToastProvider>
        <UploadsContext.Provider value={uploadsValue(added)}>
          <UploadDropzone target={gallery} />
          {both && <UploadDropzone target={other} />}
        </UploadsContext.Provider>
      </ToastProvider>
    );
    const { rerender, services } = renderScreen(ui(true), { desktop });
    await act(settle);
    await dropPaths(desktop, ["/1.jpg"]);
    await waitFor(() => expect(added).toHaveLength(1));

    rerender(<ServicesProvider services={services}>{ui(false)}</ServicesProvider>);
    await dropPaths(desktop, ["/2.jpg"]);
    await waitFor(() => expect(added).toHaveLength(2));
    expect(added.map((a) => a.target.id)).toEqual([3, 7]);
  });

  it("queues a drop that arrives as the zone first mounts, every time, and tells of one that finds no zone", async () => {
    const desktop = createFakeDesktop();
    desktop.handle("expand_dropped_paths", (args) => args.paths);
    const added: Added[] = [];
    const ui = (zone: boolean) => (
      <ToastProvider>
        <NativeDropWatch />
        <UploadsContext.Provider value={uploadsValue(added)}>{zone && <UploadDropzone target={gallery} />}</UploadsContext.Provider>
      </ToastProvider>
    );
    // The window starts; its screen with the zone comes later.
    const { rerender, services } = renderScreen(ui(false), { desktop });
    await act(settle);
    for (let i = 1; i <= 5; i++) {
      rerender(<ServicesProvider services={services}>{ui(true)}</ServicesProvider>);
      // The drop lands in the same turn the zone mounted, before anything it asked for is answered.
      await emitDrag(desktop, { type: "drop", paths: [`/${i}.jpg`], position: { x: 40, y: 40 } });
      await waitFor(() => expect(added).toHaveLength(i));
      rerender(<ServicesProvider services={services}>{ui(false)}</ServicesProvider>);
    }
    expect(added.map((a) => a.items)).toEqual([1, 2, 3, 4, 5].map((i) => [{ path: `/${i}.jpg`, name: `${i}.jpg` }]));
    expect(toasts()).toEqual([]);
    await dropPaths(desktop, ["/6.jpg"]);
    await waitFor(() => expect(toasts()).toEqual([UNCLAIMED_DROP_TEXT]));
    expect(added).toHaveLength(5);
  });

  it("takes a drop that arrives between the zone's first paint and the frame's effects", async () => {
    const desktop = createFakeDesktop();
    desktop.handle("expand_dropped_paths", (args) => args.paths);
    const added: Added[] = [];
    let show!: (on: boolean) => void;
    function Screen() {
      const [on, setOn] = useState(false);
      show = setOn;
      return on ? <UploadDropzone target={gallery} /> : null;
    }
    renderScreen(
      <ToastProvider>
        <NativeDropWatch />
        <UploadsContext.Provider value={uploadsValue(added)}>
          <Screen />
        </UploadsContext.Provider>
      </ToastProvider>,
      { desktop },
    );
    await act(settle);
    // An update from outside React's test scope commits in one task and runs its passive effects
    // in a later one; the drop comes as soon as the zone is in the document, in between.
    const actEnv = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean | undefined }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean | undefined }).IS_REACT_ACT_ENVIRONMENT = false;
    try {
      const dropped = new Promise<void>((resolve) => {
        const watch = new MutationObserver(() => {
          if (!document.querySelector(".upload-dropzone")) return;
          watch.disconnect();
          desktop.emitFrom("", DRAG_DROP_EVENT, { type: "drop", paths: ["/1.jpg"], position: { x: 40, y: 40 } });
          resolve();
        });
        watch.observe(document.body, { childList: true, subtree: true });
      });
      show(true);
      await dropped;
      await waitFor(() => expect(added).toHaveLength(1));
    } finally {
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean | undefined }).IS_REACT_ACT_ENVIRONMENT = actEnv;
    }
    expect(added[0]!.items).toEqual([{ path: "/1.jpg", name: "1.jpg" }]);
    expect(toasts()).toEqual([]);
  });

  it("leaves out names already in the target and reports them", async () => {
    const existingNames = new Set(["img_1.jpg"]);
    const { desktop, added } = setup([{ existingNames }]);
    await act(settle);
    await dropPaths(desktop, ["/IMG_1.JPG", "/IMG_2.JPG"]);
    await waitFor(() => expect(toasts()).toEqual(["1 já existe e foi ignorado"]));
    expect(added.map((a) => a.items)).toEqual([[{ path: "/IMG_2.JPG", name: "IMG_2.JPG" }]]);

    await dropPaths(desktop, ["/img_1.jpg", "/IMG_1.jpg"]);
    await waitFor(() => expect(toasts()).toContain("2 já existem e foram ignorados"));
    expect(added).toHaveLength(1);
  });

  it("hands duplicates to onDuplicates instead of the toast", async () => {
    const onDuplicates = vi.fn();
    const { desktop, added } = setup([{ existingNames: new Set(["a.jpg"]), onDuplicates }]);
    await act(settle);
    await dropPaths(desktop, ["/x/A.jpg", "/x/b.jpg"]);
    await waitFor(() => expect(added).toHaveLength(1));
    expect(onDuplicates).toHaveBeenCalledWith([{ path: "/x/A.jpg", name: "A.jpg" }], 2);
    expect(toasts()).toEqual([]);
  });

  it("keeps originals when the switch is on, in every zone of the page, and remembers it", async () => {
    const local = memoryStorage();
    const { desktop, added } = setup([{ allowOriginalSemProcessamento: true }, { allowOriginalSemProcessamento: true }], { local });
    await act(settle);
    const switches = screen.getAllByRole("switch") as HTMLInputElement[];
    expect(switches.map((s) => s.checked)).toEqual([false, false]);
    fireEvent.click(switches[1]!);
    expect(switches.map((s) => s.checked)).toEqual([true, true]);
    expect(local.getItem("vamoli_uploader_original_sem_processamento")).toBe("true");

    await dropPaths(desktop, ["/a.jpg"]);
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]!.items).toEqual([{ path: "/a.jpg", name: "a.jpg", meta: { originalSemProcessamento: true } }]);

    fireEvent.click(switches[0]!);
    expect(switches.map((s) => s.checked)).toEqual([false, false]);
    expect(local.getItem("vamoli_uploader_original_sem_processamento")).toBe("false");
  });

  it("starts with the stored choice", () => {
    setup([{ allowOriginalSemProcessamento: true }], { local: memoryStorage({ vamoli_uploader_original_sem_processamento: "true" }) });
    expect((screen.getByRole("switch") as HTMLInputElement).checked).toBe(true);
  });

  it("queues what the file dialog chose, and reads folders with the buttons held", async () => {
    const { desktop, added, folders } = setup([{}]);
    const answers: unknown[] = [["/a.jpg", "/b.txt"], ["/vazia"], ["/cheia"]];
    let release: () => void = () => {};
    desktop.handle("plugin:dialog|open", () => answers.shift());
    folders.set("/vazia", []);
    folders.set("/cheia", ["/cheia/1.jpg"]);
    await act(settle);

    fireEvent.click(screen.getByRole("button", { name: "Selecionar arquivos" }));
    await waitFor(() => expect(added.map((a) => a.items)).toEqual([[{ path: "/a.jpg", name: "a.jpg" }]]));

    fireEvent.click(screen.getByRole("button", { name: "Selecionar pastas" }));
    await waitFor(() => expect(toasts()).toEqual(["Nenhuma imagem encontrada nas pastas escolhidas."]));
    // The toast comes before the reading state ends; let that end before the next choice.
    await act(settle);

    desktop.handle("expand_dropped_paths", () => new Promise((resolve) => (release = () => resolve(["/cheia/1.jpg"]))));
    fireEvent.click(screen.getByRole("button", { name: "Selecionar pastas" }));
    await waitFor(() => expect(screen.getByText("Lendo as pastas…")).toBeTruthy());
    expect(screen.getAllByRole("button").map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true]);
    await act(async () => {
      release();
      await settle();
    });
    await waitFor(() => expect(added).toHaveLength(2));
    expect(screen.getByText("Arraste fotos ou pastas para enviar")).toBeTruthy();
  });

  it("shows a failing dialog's message", async () => {
    const { desktop } = setup([{}]);
    desktop.fail("plugin:dialog|open", "O diálogo falhou");
    fireEvent.click(screen.getByRole("button", { name: "Selecionar arquivos" }));

    await waitFor(() => expect(toasts()).toEqual(["O diálogo falhou"]));
  });
});

describe("the small-photo check", () => {
  // Images "load" with the size their URL names: the asset URL of /fotos/800x1200.jpg is 800 by 1200.
  class SizedImage {
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    naturalWidth = 0;
    naturalHeight = 0;
    set src(url: string) {
      const size = /(\d+)x(\d+)/.exec(decodeURIComponent(url));
      setTimeout(() => {
        if (!size) return this.onerror?.();
        this.naturalWidth = Number(size[1]);
        this.naturalHeight = Number(size[2]);
        this.onload?.();
      }, 0);
    }
  }

  beforeEach(() => vi.stubGlobal("Image", SizedImage));
  afterEach(() => vi.unstubAllGlobals());

  it("calls onLowRes once, for the first small photo, without holding the queue back", async () => {
    const onLowRes = vi.fn();
    const { desktop, added } = setup([{ onLowRes }]);
    await act(settle);
    await dropPaths(desktop, ["/f/4000x3000.jpg", "/f/quebrada.jpg", "/f/800x1200.jpg", "/f/500x500.jpg"]);
    expect(added[0]!.items).toHaveLength(4);
    await waitFor(() => expect(onLowRes).toHaveBeenCalledTimes(1));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(onLowRes).toHaveBeenCalledTimes(1);
    // Each measured path was made readable first.
    expect(desktop.calls.filter((c) => c.cmd === "authorize_asset_paths").map((c) => c.args.paths)).toEqual([
      ["/f/4000x3000.jpg"],
      ["/f/quebrada.jpg"],
      ["/f/800x1200.jpg"],
    ]);
  });

  it("stays quiet for large photos", async () => {
    const onLowRes = vi.fn();
    const { desktop, added } = setup([{ onLowRes }]);
    await act(settle);
    await dropPaths(desktop, ["/f/1000x1500.jpg", "/f/6000x4000.jpg"]);
    await waitFor(() => expect(desktop.callsOf("main", "authorize_asset_paths")).toHaveLength(2));
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(added).toHaveLength(1);
    expect(onLowRes).not.toHaveBeenCalled();
  });
});

describe("UploadDropzone in a plain browser", () => {
  it("shows in a window that has no upload queue, and queues nothing there", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    renderScreen(
      <ToastProvider>
        <UploadDropzone target={gallery} />
      </ToastProvider>,
      { label: undefined },
    );
    fireEvent.drop(screen.getByTestId("upload-dropzone"), { dataTransfer: { files: [new File(["1"], "a.jpg")] } });
    await waitFor(() => expect(warn).toHaveBeenCalledTimes(1));
    warn.mockRestore();
  });

  it("takes the browser's dropped files of its extensions, and offers no folder button", async () => {
    const { added } = setup([{ extensions: ["jpg", "png"] }], { label: undefined });
    expect(screen.queryByRole("button", { name: "Selecionar pastas" })).toBeNull();
    const zone = screen.getByTestId("upload-dropzone");
    const files = [new File(["1"], "a.JPG"), new File(["2"], "b.gif"), new File(["3"], "c.png")];
    fireEvent.dragOver(zone, { dataTransfer: { files } });
    expect(within(zone).getByText("Solte para adicionar à fila")).toBeTruthy();
    fireEvent.drop(zone, { dataTransfer: { files } });
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]!.items).toEqual([
      { file: files[0], name: "a.JPG" },
      { file: files[2], name: "c.png" },
    ]);
    expect((screen.getByTestId("upload-dropzone-chooser") as HTMLInputElement).accept).toBe(".jpg,.png");
  });
});
