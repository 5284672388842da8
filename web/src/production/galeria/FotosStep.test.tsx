import { act, render } from "@testing-library/react";
import { afterEach } from "vitest";
import { ServicesProvider } from "../../shell/services";
import { createFakeDesktop, settle } from "../../testing/fakeHost";
import { windowServices } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { EsteiraFlowContext, type EsteiraFlow } from "../flow";
import { EsteiraNavContext } from "../nav";
import { defaultEsteiraState, type EsteiraFoto } from "../state";
import { FotosStep } from "./FotosStep";

// An observer the test moves: nothing is near the visible area until `show` says so.
const observers: Array<{ el: Element; fire: (entries: { isIntersecting: boolean }[]) => void; off: boolean }> = [];
class FakeObserver {
  constructor(private readonly fire: (entries: { isIntersecting: boolean }[]) => void) {}
  observe(el: Element) {
    observers.push({ el, fire: this.fire, off: false });
  }
  disconnect() {
    for (const o of observers) if (o.fire === this.fire) o.off = true;
  }
}
const show = (count: number) => {
  for (const o of observers.filter((x) => !x.off).slice(0, count)) o.fire([{ isIntersecting: true }]);
};

afterEach(() => {
  vi.unstubAllGlobals();
  observers.length = 0;
});

const foto = (id: number): EsteiraFoto => ({
  selecaoFotoId: id, nomeArquivo: `IMG_${id}.CR3`, urlThumbnail: null, urlOriginal: null,
  fonte: { tipo: id % 2 ? "raw-local" : "jpeg-local", localPath: `/ensaio/IMG_${id}.${id % 2 ? "CR3" : "jpg"}` }, adj: null, decisao: "editar",
});

it("asks for the thumbnails of the cards near the visible area only", async () => {
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  const desktop = createFakeDesktop();
  desktop.handle("read_raw_thumb_data_url", () => "data:image/jpeg;base64,/9j/");
  desktop.handle("authorize_asset_paths", () => null);
  const state = { ...defaultEsteiraState(), mode: "galeria" as const, step: "fotos", pastas: ["/ensaio"], fotos: Array.from({ length: 300 }, (_, i) => foto(i + 1)) };
  const flow = { state, update: vi.fn(), pipeline: { invalidate: vi.fn() } } as unknown as EsteiraFlow;
  render(
    <ServicesProvider services={windowServices(desktop, "main")}>
      <ToastProvider>
        <EsteiraNavContext.Provider value={() => {}}>
          <EsteiraFlowContext.Provider value={flow}>
            <FotosStep />
          </EsteiraFlowContext.Provider>
        </EsteiraNavContext.Provider>
      </ToastProvider>
    </ServicesProvider>,
  );
  await act(() => settle());
  const asked = () => desktop.callsOf("main").filter((c) => c === "read_raw_thumb_data_url" || c === "authorize_asset_paths").length;
  expect(asked()).toBe(0);
  await act(async () => {
    show(4);
    await settle();
  });
  expect(asked()).toBe(4);
});
