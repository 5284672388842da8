import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { InProcessApi } from "../../testing/fakeApi";
import { renderFilled } from "./testing";
import ProducaoView from "./ProducaoView";

// Three columns: Entrada (Ana, Bia, Caio), Edição (Duda), Pronto (empty, the finishing column).
function board(api: InProcessApi) {
  api.world.all("tenants")[0]!.delivery_config = [];
  const col = (nome: string, extra = {}) => api.add("kanban_colunas", { nome, ...extra });
  const cols = [col("Entrada", { recebe_selecao: 1 }), col("Edição"), col("Pronto", { finaliza_selecao: 1 })];
  const card = (nome: string, coluna: number, ordem: number) => {
    const s = api.add("selecoes", { formando_nome: nome, status: "Concluida", em_producao: 1 });
    api.add("kanban_cards", { selecao_id: s.id, coluna_id: cols[coluna]!.id, ordem });
  };
  card("Ana", 0, 0);
  card("Bia", 0, 1);
  card("Caio", 0, 2);
  card("Duda", 1, 0);
}

// jsdom has no DataTransfer; the board reads and writes only its text.
function dataTransfer() {
  const data = new Map<string, string>();
  return { setData: (k: string, v: string) => void data.set(k, v), getData: (k: string) => data.get(k) ?? "", dropEffect: "", effectAllowed: "" };
}

const cardOf = (name: string) => screen.getByText(name).closest("article") as HTMLElement;
const columnOf = (name: string) => screen.getByText(name, { selector: ".kb-col__title" }).closest("section") as HTMLElement;

async function drag(from: HTMLElement, to: HTMLElement) {
  const dt = dataTransfer();
  await act(async () => {
    fireEvent.dragStart(from, { dataTransfer: dt });
    fireEvent.dragOver(to, { dataTransfer: dt });
    fireEvent.drop(to, { dataTransfer: dt });
    fireEvent.dragEnd(from, { dataTransfer: dt });
  });
}

const serverOrder = (api: InProcessApi, coluna: string) => {
  const col = api.world.all("kanban_colunas").find((c) => c.nome === coluna)!;
  return api.world
    .where("kanban_cards", (c) => c.coluna_id === col.id)
    .sort((a, b) => Number(a.ordem) - Number(b.ordem))
    .map((c) => api.world.get("selecoes", c.selecao_id as number)!.formando_nome);
};

describe("the production board", () => {
  it("shows the default legend and moves a dragged card before the card it was dropped on", async () => {
    const { api, requests } = renderFilled(<ProducaoView />, board);
    await screen.findByText("Ana");
    expect(screen.getByText("No prazo").textContent).toBe("No prazo ≤7d");
    expect(screen.getByText("Crítico").textContent).toBe("Crítico");
    // Only the finishing column's cards offer the delivery.
    expect(within(cardOf("Duda")).queryByText("Enviar p/ Entrega")).toBeNull();

    await drag(cardOf("Bia"), cardOf("Duda"));
    await waitFor(() => expect(requests("PUT", "/kanban/reordenar")).toHaveLength(1));
    expect(requests("PUT", "/kanban/mover")[0]?.body).toMatchObject({ coluna_destino_id: expect.anything(), ordem: 0 });
    expect(serverOrder(api, "Edição")).toEqual(["Bia", "Duda"]);
    expect(within(columnOf("Edição")).getAllByRole("article").map((a) => a.dataset.selecaoId)).toHaveLength(2);

    // Down its own column onto a later card: after it, and no move request.
    await drag(cardOf("Ana"), cardOf("Caio"));
    await waitFor(() => expect(requests("PUT", "/kanban/reordenar")).toHaveLength(2));
    expect(requests("PUT", "/kanban/mover")).toHaveLength(1);
    expect(serverOrder(api, "Entrada")).toEqual(["Caio", "Ana"]);
  });

  it("moves the marked cards together, in their order, and reports how many", async () => {
    const { api, requests } = renderFilled(<ProducaoView />, board);
    await screen.findByText("Caio");
    fireEvent.click(screen.getByLabelText("Marcar Caio"));
    fireEvent.click(screen.getByLabelText("Marcar Ana"));
    expect(screen.getByText("2 selecionado(s)")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Mover para…"), { target: { value: String(api.world.all("kanban_colunas")[2]!.id) } });
    fireEvent.click(screen.getByText("Mover selecionados"));
    await screen.findByText("2 seleção(ões) movida(s)");
    const body = requests("PUT", "/kanban/mover-multiplas")[0]?.body as { selecao_ids: number[] };
    expect(body.selecao_ids.map((id) => api.world.get("selecoes", id)!.formando_nome)).toEqual(["Ana", "Caio"]);
    expect(serverOrder(api, "Pronto")).toEqual(["Ana", "Caio"]);
  });

  it("loads every summary at once when the per-column route answers 404", async () => {
    const { api, requests } = renderFilled(<ProducaoView />, (a) => {
      board(a);
      a.fault({ action: "status", status: 404, match: "/api/admin/estudio/kanban/coluna/", persist: true });
    });
    await screen.findByText("Duda");
    expect(requests("GET", "/estudio/selecoes")).toHaveLength(1);
    expect(api.log().some((r) => r.path.endsWith("/cards"))).toBe(true);
  });

  it("asks for the summaries of the columns it last showed together with the board, and uses only those still there", async () => {
    const { api, requests } = renderFilled(<ProducaoView />, board);
    await screen.findByText("Duda");
    await waitFor(() => expect(screen.queryByTitle("Carregando dados das seleções")).toBeNull());
    expect(requests("GET", "/cards")).toHaveLength(3);
    const [entrada, edicao] = api.world.all("kanban_colunas");
    // Edição goes (to another studio: asked for early, it answers 404), its card moved to
    // Entrada; Bia's summary changes meanwhile.
    edicao!.tenant_id = -1;
    for (const card of api.world.all("kanban_cards")) card.coluna_id = entrada!.id;
    api.world.all("selecoes").find((s) => s.formando_nome === "Bia")!.formando_nome = "Bianca";
    const before = api.log().length;
    fireEvent.click(screen.getByTitle("Atualizar"));
    await screen.findByText("Bianca");
    await waitFor(() => expect(screen.queryByTitle("Carregando dados das seleções")).toBeNull());
    const reload = api.log().slice(before).filter((r) => r.tier.startsWith("tier")).map((r) => r.path.replace(/.*\/kanban\//, ""));
    // The three columns' summaries went out with the board's request, none after its answer.
    const cards = reload.flatMap((p, i) => (p.endsWith("/cards") ? [i] : []));
    expect(cards).toHaveLength(3);
    expect(Math.max(...cards)).toBeLessThan(reload.indexOf("dados"));
    expect(screen.getByText("Duda")).toBeTruthy();
    expect(requests("GET", "/estudio/selecoes")).toHaveLength(0);
  });

  it("reorganises every column by name in one request", async () => {
    const { api, requests } = renderFilled(<ProducaoView />, board);
    await screen.findByText("Ana");
    fireEvent.click(screen.getByText("Reorganizar ▾"));
    fireEvent.click(screen.getByText("Nome — Z → A", { normalizer: (s) => s }));
    await screen.findByText("Cards reorganizados");
    expect(requests("PUT", "/kanban/reordenar")).toHaveLength(1);
    expect(serverOrder(api, "Entrada")).toEqual(["Caio", "Bia", "Ana"]);
  });
});

describe("a long column", () => {
  // jsdom lays nothing out: the columns' scrolling bodies report a 900-pixel view, cards 230 pixels.
  let restore: () => void = () => {};
  beforeEach(() => {
    const view = Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight")!;
    const box = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetHeight")!;
    Object.defineProperty(Element.prototype, "clientHeight", {
      configurable: true,
      get(this: Element) {
        return this.classList.contains("kb-col__body") ? 900 : (view.get!.call(this) as number);
      },
    });
    Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("kb-card") ? 230 : (box.get!.call(this) as number);
      },
    });
    restore = () => {
      Object.defineProperty(Element.prototype, "clientHeight", view);
      Object.defineProperty(HTMLElement.prototype, "offsetHeight", box);
    };
  });
  afterEach(() => restore());

  function longBoard(api: InProcessApi) {
    api.world.all("tenants")[0]!.delivery_config = [];
    const cols = [api.add("kanban_colunas", { nome: "Entrada" }), api.add("kanban_colunas", { nome: "Edição" })];
    for (let i = 0; i < 300; i++) {
      const s = api.add("selecoes", { formando_nome: `Formando ${i}`, status: "Concluida", em_producao: 1 });
      api.add("kanban_cards", { selecao_id: s.id, coluna_id: cols[0]!.id, ordem: i });
    }
  }

  it("mounts only the cards near its view, follows the scroll and keeps a dragged card", async () => {
    const { api } = renderFilled(<ProducaoView />, longBoard, { noWindows: true });
    await screen.findByText("Formando 0");
    const column = columnOf("Entrada");
    const body = column.querySelector(".kb-col__body") as HTMLElement;
    expect(within(column).getByText("300", { selector: ".kb-col__count" })).toBeTruthy();
    const mounted = () => column.querySelectorAll(".kb-card").length;
    expect(mounted()).toBeGreaterThan(0);
    expect(mounted()).toBeLessThan(20);
    expect(screen.queryByText("Formando 200")).toBeNull();

    // Dragging the first card, then scrolling far away: it stays in the document.
    const first = cardOf("Formando 0");
    const dt = dataTransfer();
    fireEvent.dragStart(first, { dataTransfer: dt });
    await act(async () => {
      body.scrollTop = 200 * 238;
      fireEvent.scroll(body);
    });
    await screen.findByText("Formando 200");
    expect(first.isConnected).toBe(true);
    expect(mounted()).toBeLessThan(25);

    // Dropped on the other column, it moves there as from a short column.
    const other = columnOf("Edição");
    await act(async () => {
      fireEvent.dragOver(other, { dataTransfer: dt });
      fireEvent.drop(other, { dataTransfer: dt });
      fireEvent.dragEnd(first, { dataTransfer: dt });
    });
    await waitFor(() => expect(serverOrder(api, "Edição")).toEqual(["Formando 0"]));
    expect(within(column).getByText("299", { selector: ".kb-col__count" })).toBeTruthy();
  });
});
