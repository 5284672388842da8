import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { DRAG_DROP_EVENT } from "../../platform";
import { settle } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { defaultConviteLayout } from "./layout";
import { LayoutEditor } from "./LayoutEditor";
import type { ConviteLayout } from "./types";

/** The host's side: it keeps each version the editor hands out, as the layout step does. */
function Host({ start, seen }: { start: ConviteLayout; seen: ConviteLayout[] }) {
  const [layout, setLayout] = useState(start);
  return (
    <LayoutEditor
      template={layout}
      onChange={(next) => {
        seen.push(next);
        setLayout(next);
      }}
      amostra={null}
      amostras={[]}
      onTrocarAmostra={() => {}}
    />
  );
}

// The test page has no pointer events; the editor reads only what mouse events carry and the id.
class TestPointerEvent extends MouseEvent {
  readonly pointerId: number;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 0;
  }
}
beforeAll(() => {
  // No canvas here: the preview shows its failure message, without jsdom's console warning.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  if (typeof PointerEvent === "undefined") vi.stubGlobal("PointerEvent", TestPointerEvent);
});
afterAll(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Images decode at once at w × h (the test page has no image decoder). */
function decodeImagesAs(width: number, height: number) {
  vi.stubGlobal(
    "Image",
    class {
      naturalWidth = width;
      naturalHeight = height;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_: string) {
        queueMicrotask(() => this.onload?.());
      }
    },
  );
}

const toasts = () => [...document.querySelectorAll(".toast__message")].map((t) => t.textContent);

function setup() {
  const start = defaultConviteLayout({ id: 3, nome: "Direito 2025" });
  const frozen = structuredClone(start);
  const seen: ConviteLayout[] = [];
  const view = renderScreen(
    <ToastProvider>
      <Host start={start} seen={seen} />
    </ToastProvider>,
  );
  // The stage shows the 100 mm page at 500 px: 5 px per millimetre.
  const stage = screen.getByTestId("ce-stage");
  stage.getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, width: 500, height: 750, right: 500, bottom: 750, toJSON: () => ({}) });
  const last = () => seen[seen.length - 1]!;
  return { view, start, frozen, seen, stage, last };
}

describe("LayoutEditor", () => {
  it("adds an element, drags it and resizes it from a handle, never touching the given layout", () => {
    const { start, frozen, stage, last } = setup();
    fireEvent.click(screen.getByRole("button", { name: "+ Texto" }));
    const added = last().elementos.at(-1)!;
    expect(added).toMatchObject({ tipo: "texto", texto: "{nome}", x: 15, y: 69 });
    expect(screen.getByRole("heading", { name: "Texto · Texto" })).toBeTruthy();

    const box = within(stage).getByTestId(`ce-box-${added.id}`);
    fireEvent.pointerDown(box, { pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(box, { pointerId: 1, clientX: 151, clientY: 122 });
    fireEvent.pointerUp(box, { pointerId: 1, clientX: 151, clientY: 122 });
    expect(last().elementos.at(-1)).toMatchObject({ x: 25.2, y: 73.4, largura: 70, altura: 12 });

    // The west handle past the east edge stops at 3 mm with the east edge (95.2) in place.
    const west = box.querySelector('[data-handle="w"]')!;
    fireEvent.pointerDown(west, { pointerId: 2, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(west, { pointerId: 2, clientX: 1000, clientY: 0 });
    fireEvent.pointerUp(west, { pointerId: 2 });
    expect(last().elementos.at(-1)).toMatchObject({ x: 92.2, largura: 3 });
    // Moves after the release do nothing.
    const count = last();
    fireEvent.pointerMove(west, { pointerId: 2, clientX: 0, clientY: 0 });
    expect(last()).toBe(count);

    expect(start).toEqual(frozen);
  });

  it("moves with the arrows and deletes with Delete, except while typing or when locked", () => {
    const { seen, last } = setup();
    const photo = () => last().elementos.find((e) => e.tipo === "foto");

    fireEvent.keyDown(window, { key: "ArrowRight" });
    fireEvent.keyDown(window, { key: "ArrowDown", shiftKey: true });
    expect(photo()).toMatchObject({ x: 10.5, y: 15 });

    const nameField = screen.getByLabelText("Nome da camada");
    const before = seen.length;
    fireEvent.keyDown(nameField, { key: "Delete" });
    fireEvent.keyDown(nameField, { key: "ArrowLeft" });
    expect(seen.length).toBe(before);

    fireEvent.click(screen.getByLabelText("Travado"));
    const locked = seen.length;
    fireEvent.keyDown(window, { key: "Delete" });
    fireEvent.keyDown(window, { key: "ArrowUp" });
    expect(seen.length).toBe(locked);

    fireEvent.click(screen.getByLabelText("Travado"));
    fireEvent.keyDown(window, { key: "Delete" });
    expect(photo()).toBeUndefined();
    expect(last().elementos.map((e) => e.nome)).toEqual(["Nome", "Turma"]);
    expect(screen.getByText("Selecione um elemento no palco ou na lista de camadas para editar as propriedades.")).toBeTruthy();
  });

  it("turns the page and clamps the elements from the page tab", () => {
    const { last } = setup();
    fireEvent.click(screen.getByRole("tab", { name: "Página e arte" }));
    fireEvent.click(screen.getByRole("button", { name: "Paisagem" }));
    expect(last().pagina).toMatchObject({ largura: 150, altura: 100 });
    expect(last().elementos.map((e) => e.y)).toEqual([0, 86, 92]);
    expect(screen.getByRole("combobox", { name: "Formato pronto" })).toHaveProperty("value", "0");
  });

  it("takes dropped images: on the stage an image, elsewhere the art; a PDF is refused", async () => {
    decodeImagesAs(400, 200);
    const { view, last } = setup();
    view.desktop.handle("read_image_data_url", () => "data:image/png;base64,AAAA");
    const drop = async (paths: string[], x: number) => {
      await act(async () => {
        // The window's listener is registered through the bridge first.
        await settle();
        view.desktop.emitFrom("", DRAG_DROP_EVENT, { type: "drop", paths, position: { x, y: 10 } });
        await settle();
      });
    };

    await drop(["/tmp/convite.pdf"], 10);
    await waitFor(() => expect(toasts()).toContain("Solte um arquivo PNG, JPG ou WEBP."));

    await drop(["/tmp/notas.txt", "/tmp/logo.PNG"], 10);
    await waitFor(() => expect(last().elementos.at(-1)).toMatchObject({ tipo: "imagem", fonte: "data:image/png;base64,AAAA", largura: 50, altura: 25 }));
    expect(toasts()).toContain("Imagem adicionada ao layout.");

    await drop(["/tmp/arte.png"], 900);
    await waitFor(() => expect(last().arte).toMatchObject({ dataUrl: "data:image/png;base64,AAAA", largura: 400, altura: 200 }));
    expect(last().pagina).toMatchObject({ largura: 150, altura: 100 });
    expect(toasts()).toContain("Arte aplicada e página virada para paisagem.");
  });

  it("pastes an image outside the fields as an image element, from the event or else the clipboard", async () => {
    decodeImagesAs(100, 100);
    const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" });
    vi.stubGlobal("navigator", { ...navigator, clipboard: { read: async () => [{ types: ["image/png"], getType: async () => png }] } });
    const { last } = setup();
    const paste = (target: EventTarget, files: File[], types: string[] = files.length > 0 ? ["Files"] : []) => {
      const event = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", { value: { items: [], files, types } });
      target.dispatchEvent(event);
    };

    // Into a field: the field's own paste.
    paste(screen.getByLabelText("Nome da camada"), [new File([png], "logo.png", { type: "image/png" })]);
    await act(() => settle());
    expect(last()).toBeUndefined();

    paste(document.body, [new File([png], "logo.png", { type: "image/png" })]);
    await waitFor(() => expect(last()?.elementos.at(-1)).toMatchObject({ tipo: "imagem", largura: 50, altura: 50 }));
    expect((last().elementos.at(-1) as { fonte: string }).fonte).toMatch(/^data:image\/png;base64,/);

    // WebKit's empty paste event: the image comes from the clipboard reader.
    const count = last().elementos.length;
    paste(document.body, []);
    await waitFor(() => expect(last().elementos).toHaveLength(count + 1));
    // Text on the clipboard is not an image.
    paste(document.body, [], ["text/plain"]);
    await act(() => settle());
    expect(last().elementos).toHaveLength(count + 1);
  });
});
