import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultConviteLayout } from "./layout";

type Pending = { nome: string; options: { reduzir?: boolean }; resolve: (canvas: HTMLCanvasElement) => void; reject: (e: unknown) => void };
const pending: Pending[] = [];

vi.mock("./render", () => ({
  releaseCanvas: () => {},
  renderConvite: (layout: { nome: string }, _item: unknown, options: { reduzir?: boolean }) =>
    new Promise<HTMLCanvasElement>((resolve, reject) => pending.push({ nome: layout.nome, options, resolve, reject })),
}));

const { ConvitePreview, previewDpi } = await import("./ConvitePreview");

const drawn = (width: number) => Object.assign(document.createElement("canvas"), { width, height: 10 });

describe("ConvitePreview", () => {
  afterEach(() => {
    pending.length = 0;
    vi.restoreAllMocks();
  });

  it("shows only the latest render when an older one finishes last", async () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({ drawImage: () => {} } as never);
    const layout = defaultConviteLayout(null);
    const view = render(<ConvitePreview template={{ ...layout, nome: "primeiro" }} />);
    await waitFor(() => expect(pending.map((p) => p.nome)).toEqual(["primeiro"]));
    view.rerender(<ConvitePreview template={{ ...layout, nome: "segundo" }} />);
    await waitFor(() => expect(pending.map((p) => p.nome)).toEqual(["primeiro", "segundo"]));

    const canvas = screen.getByLabelText("Prévia: segundo") as HTMLCanvasElement;
    pending[1]!.resolve(drawn(222));
    await waitFor(() => expect(canvas.width).toBe(222));
    pending[0]!.resolve(drawn(111));
    await new Promise((r) => setTimeout(r, 0));
    expect(canvas.width).toBe(222);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("draws its photos at the size it shows them, never from a full-size decode", async () => {
    render(<ConvitePreview template={defaultConviteLayout(null)} maxPx={260} alta />);
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(pending[0]!.options.reduzir).toBe(true);
  });

  it("shows the failure of the latest render", async () => {
    render(<ConvitePreview template={defaultConviteLayout(null)} />);
    await waitFor(() => expect(pending).toHaveLength(1));
    pending[0]!.reject("");
    expect((await screen.findByRole("alert")).textContent).toBe("Falha ao desenhar o convite.");
  });

  it.each([
    [{ largura: 100, altura: 150, sangria: 0 }, 420, 71.12],
    [{ largura: 100, altura: 150, sangria: 3 }, 420, (420 * 25.4) / 156],
    [{ largura: 2000, altura: 1000, sangria: 0 }, 420, 24],
    [{ largura: 0, altura: 0, sangria: 0 }, 420, 96],
  ])("renders %j at the dpi that fits %i px", (pagina, maxPx, dpi) => {
    const layout = defaultConviteLayout(null);
    expect(previewDpi({ pagina: { ...layout.pagina, ...pagina } }, maxPx)).toBeCloseTo(dpi, 5);
  });
});
