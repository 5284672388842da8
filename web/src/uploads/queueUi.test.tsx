// The indicator's label and the panel and bars over a given queue summary.

import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { UploadsContext, type UploadCounts, type UploadItem, type UploadsValue } from "./context";
import { UploadErrorsBar, UploadResumeBar } from "./UploadBars";
import { indicatorLabel, UploadIndicator } from "./UploadIndicator";

const counts = (over: Partial<UploadCounts> = {}): UploadCounts => {
  const c = { total: 0, pending: 0, resizing: 0, uploading: 0, done: 0, error: 0, held: 0, ...over };
  return { ...c, active: c.pending + c.resizing + c.uploading };
};
const item = (n: number, over: Partial<UploadItem> = {}): UploadItem => ({
  id: `r${n}`, clientUploadId: `c${n}`, name: `IMG_${n}.jpg`, target: { kind: "gallery", id: 5, nome: "Turma A" },
  status: "pending", originalSize: 20480, hasBlob: false, ...over,
});

function value(over: Partial<UploadsValue> = {}): UploadsValue {
  const op = () => vi.fn(async () => {});
  return {
    items: [], errorItems: [], hiddenCount: 0, counts: counts(), addFiles: op(), removeItem: op(), cancelAll: op(),
    retryItem: op(), retryErrors: op(), dismissErrors: op(), clearFinished: op(), activeCount: () => 0, lastUploaded: null,
    lastAdded: 0, paused: false, pause: vi.fn(), resume: vi.fn(), heldTargets: [], targetRows: vi.fn(async () => []), resumeHeld: op(), discardHeld: op(), ...over,
  };
}

const withQueue = (v: UploadsValue, ui: React.ReactNode) => render(<UploadsContext.Provider value={v}>{ui}</UploadsContext.Provider>);

describe("the indicator's label", () => {
  it.each<[string, UploadItem[], UploadCounts, boolean, string]>([
    ["a retry in the list", [item(1, { retrying: 2 })], counts({ total: 3, uploading: 1 }), true, "Retentando…"],
    ["paused", [], counts({ total: 3, pending: 2 }), true, "Fila pausada"],
    ["3 of 10 finished, 2 held", [], counts({ total: 12, held: 2, done: 2, error: 1, pending: 7 }), false, "Enviando 4/10"],
    ["the last one", [], counts({ total: 3, done: 2, error: 0, uploading: 1 }), false, "Enviando 3/3"],
    ["failures left", [], counts({ total: 3, done: 1, error: 2 }), false, "2 com erro"],
    ["all sent", [], counts({ total: 3, done: 3 }), false, "Concluído"],
  ])("%s", (_what, items, c, paused, want) => expect(indicatorLabel(items, c, paused)).toBe(want));
});

describe("the queue's pieces", () => {
  it("hides the indicator with only held rows, and acts from the panel on the press", () => {
    const held = withQueue(value({ counts: counts({ total: 4, held: 4 }) }), <UploadIndicator />);
    expect(held.container.innerHTML).toBe("");
    held.unmount();
    const v = value({
      counts: counts({ total: 5, uploading: 1, error: 1, pending: 3 }),
      items: [item(1, { status: "uploading" }), item(2, { status: "error", error: "Falha no upload (500)" }), item(3)],
      hiddenCount: 2000,
    });
    withQueue(v, <UploadIndicator />);
    fireEvent.click(screen.getByRole("button", { name: /Enviando 2\/5/ }));
    expect(screen.getByText("Turma A · 20 KB · Falha no upload (500)")).toBeTruthy();
    expect(screen.getByText("e mais 2.000 arquivo(s) na fila")).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("button", { name: "Cancelar" }));
    fireEvent.mouseDown(screen.getByRole("button", { name: "Tentar novamente" }));
    fireEvent.mouseDown(screen.getByRole("button", { name: "Remover" }));
    fireEvent.mouseDown(screen.getByRole("button", { name: "Pausar" }));
    expect(v.removeItem).toHaveBeenNthCalledWith(1, "r1");
    expect(v.retryItem).toHaveBeenCalledWith("r2");
    expect(v.removeItem).toHaveBeenNthCalledWith(2, "r3");
    expect(v.pause).toHaveBeenCalled();
  });

  it.each<[string, () => void]>([
    ["Esc", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a press outside", () => fireEvent.mouseDown(document.body)],
  ])("closes the panel that opened by itself on %s", (_how, close) => {
    const busy = { counts: counts({ total: 3, uploading: 1, pending: 2 }), items: [item(1, { status: "uploading" })] };
    const { rerender } = withQueue(value(busy), <UploadIndicator />);
    expect(screen.queryByRole("dialog", { name: "Fila de upload" })).toBeNull();
    // Files added elsewhere open the panel without giving it the focus.
    rerender(<UploadsContext.Provider value={value({ ...busy, lastAdded: 1 })}><UploadIndicator /></UploadsContext.Provider>);
    const panel = screen.getByRole("dialog", { name: "Fila de upload" });
    expect(document.activeElement).toBe(document.body);
    // A press inside the panel and another key leave it open.
    fireEvent.mouseDown(panel);
    fireEvent.keyDown(document, { key: "a" });
    expect(screen.getByRole("dialog", { name: "Fila de upload" })).toBeTruthy();
    close();
    expect(screen.queryByRole("dialog", { name: "Fila de upload" })).toBeNull();
  });

  it("offers the held targets one by one, and all at once only for several", () => {
    const one = withQueue(value({ heldTargets: [{ kind: "selecao", id: 3, nome: "Ana", count: 1 }] }), <UploadResumeBar />);
    expect(screen.getByRole("dialog", { name: "Envios pendentes" }).textContent).toContain("1 arquivo não foi enviado");
    expect(screen.getByText("Sobraram da última vez que o app foi fechado. Escolha o que retomar — nada sobe sem sua confirmação.")).toBeTruthy();
    expect(screen.queryByText("Retomar tudo")).toBeNull();
    one.unmount();
    const v = value({
      heldTargets: [
        { kind: "gallery", id: 5, nome: "Turma A", count: 7 },
        { kind: "entrega", id: 2, nome: "Entrega 2", count: 3 },
      ],
    });
    withQueue(v, <UploadResumeBar />);
    expect(screen.getByText("10 arquivos não foram enviados")).toBeTruthy();
    expect(screen.getByText("Galeria: Turma A")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Retomar" })[1]!);
    fireEvent.click(screen.getByRole("button", { name: "Retomar tudo" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Descartar estes arquivos" })[0]!);
    expect(v.resumeHeld).toHaveBeenNthCalledWith(1, { kind: "entrega", id: 2 });
    expect(v.resumeHeld).toHaveBeenNthCalledWith(2);
    expect(v.discardHeld).toHaveBeenCalledWith({ kind: "gallery", id: 5 });
  });

  it("lists failed rows with what is left unlisted", () => {
    withQueue(value({ counts: counts({ total: 3, error: 3 }), errorItems: [item(1, { status: "error", error: "" })] }), <UploadErrorsBar />);
    expect(screen.getByText("3 arquivos com erro no envio")).toBeTruthy();
    expect(screen.getByText("Turma A · Erro no envio")).toBeTruthy();
    expect(screen.getByText("e mais 2 arquivo(s) com erro")).toBeTruthy();
  });
});
