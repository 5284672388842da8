import { ApiError } from "../shell";
import { fakeApi } from "../testing/fakeTransport";
import { absoluteUrlOn, createStudioApi, studioHostsFrom, type StudioApi } from "./api";

const HOST = "http://127.0.0.11:18080";
const SITE = "https://vamoli.test";

function setup() {
  const fake = fakeApi();
  return { ...fake, api: createStudioApi({ apiRequest: fake.layer.apiRequest, apiHost: HOST, publicSite: SITE }) };
}

const E = "/api/admin/estudio";
const K = `${E}/kanban`;
const G = "/api/galerias-admin";

type Row = [string, (api: StudioApi) => Promise<unknown>, string, string, unknown?];

const nivel = { nivel: 1, label: "No prazo", max_dias: 7, cor: "#22c55e" };

describe("studio requests", () => {
  it.each<Row>([
    ["listSelecoes unfiltered", (a) => a.listSelecoes(), "GET", `${E}/selecoes`],
    ["listSelecoes with 0 and 1", (a) => a.listSelecoes({ em_producao: 0, sem_entrega: 1 }), "GET", `${E}/selecoes?em_producao=0&sem_entrega=1`],
    ["listSelecoes empty status", (a) => a.listSelecoes({ status: "" }), "GET", `${E}/selecoes`],
    ["listSelecoes by status", (a) => a.listSelecoes({ status: "Concluida" }), "GET", `${E}/selecoes?status=Concluida`],
    ["listSelecoesEsteira defaults", (a) => a.listSelecoesEsteira(), "GET", `${E}/selecoes-esteira?page=1&page_size=24`],
    ["listSelecoesEsteira search", (a) => a.listSelecoesEsteira({ search: "ana maria", page: 3 }), "GET", `${E}/selecoes-esteira?search=ana+maria&page=3&page_size=24`],
    ["getSelecao", (a) => a.getSelecao(4), "GET", `${E}/selecoes/4`],
    ["listSelecaoFotos", (a) => a.listSelecaoFotos(4), "GET", `${E}/selecoes/4/fotos`],
    ["updateSelecao", (a) => a.updateSelecao(4, { status: "Expirada", liberado_app: 1 }), "PUT", `${E}/selecoes/4`, { status: "Expirada", liberado_app: 1 }],
    ["deleteSelecao", (a) => a.deleteSelecao(4), "DELETE", `${E}/selecoes/4`],
    ["deleteSelecaoFoto", (a) => a.deleteSelecaoFoto(4, 9), "DELETE", `${E}/selecoes/4/fotos/9`],
    ["listSelecaoProdutos", (a) => a.listSelecaoProdutos(4), "GET", `${E}/selecoes/4/produtos`],
    ["listProdutosDisponiveis", (a) => a.listProdutosDisponiveis(4), "GET", `${E}/selecoes/4/produtos-disponiveis`],
    [
      "addSelecaoProduto",
      (a) => a.addSelecaoProduto(4, { produto_id: 2, variacao_id: null, quantidade: 1, preco_unitario: 50, observacoes: null }),
      "POST",
      `${E}/selecoes/4/produtos`,
      { produto_id: 2, variacao_id: null, quantidade: 1, preco_unitario: 50, observacoes: null },
    ],
    ["removeSelecaoProduto", (a) => a.removeSelecaoProduto(4, 8), "DELETE", `${E}/selecoes/4/produtos/8`],
    ["listPagamentos", (a) => a.listPagamentos(4), "GET", `${E}/selecoes/4/pagamentos`],
    [
      "addPagamento",
      (a) => a.addPagamento(4, { valor: 10.5, data_pagamento: "2025-03-01", forma_pagamento: "pix", observacoes: null }),
      "POST",
      `${E}/selecoes/4/pagamentos`,
      { valor: 10.5, data_pagamento: "2025-03-01", forma_pagamento: "pix", observacoes: null },
    ],
    ["removePagamento", (a) => a.removePagamento(4, 3), "DELETE", `${E}/selecoes/4/pagamentos/3`],
    [
      "gerarParcelas",
      (a) => a.gerarParcelas(4, { valor_total: 900, num_parcelas: 3, valor_entrada: 0, forma_pagamento: "boleto", data_primeira_parcela: "2025-04-10", observacoes: null }),
      "POST",
      `${E}/selecoes/4/gerar-parcelas`,
      { valor_total: 900, num_parcelas: 3, valor_entrada: 0, forma_pagamento: "boleto", data_primeira_parcela: "2025-04-10", observacoes: null },
    ],
    ["previewToga has no body", (a) => a.previewToga(4, 9), "POST", `${E}/selecoes/4/fotos/9/preview-toga`],
    ["confirmarToga", (a) => a.confirmarToga(4, "k/1.png"), "POST", `${E}/selecoes/4/confirmar-toga`, { s3_key: "k/1.png" }],
    ["descartarToga", (a) => a.descartarToga(4, "k/1.png"), "POST", `${E}/selecoes/4/descartar-toga`, { s3_key: "k/1.png" }],
    ["listAgendamentos", (a) => a.listAgendamentos("2025-03-02", "2025-03-08"), "GET", `${E}/agendamentos?data_inicio=2025-03-02&data_fim=2025-03-08`],
    [
      "listAgendamentosFiltro",
      (a) => a.listAgendamentosFiltro({ data_inicio: "2025-03-01", data_fim: "2025-03-31", fotografo_id: 5, status: "Cancelado" }),
      "GET",
      `${E}/agendamentos?data_inicio=2025-03-01&data_fim=2025-03-31&fotografo_id=5&status=Cancelado`,
    ],
    ["listAgendamentosFiltro unset keys", (a) => a.listAgendamentosFiltro({ data_inicio: "2025-03-01", data_fim: "2025-03-31", fotografo_id: null, status: "" }), "GET", `${E}/agendamentos?data_inicio=2025-03-01&data_fim=2025-03-31`],
    ["countAgendamentosPorPeriodo", (a) => a.countAgendamentosPorPeriodo(), "GET", `${E}/agendamentos/contagem-periodos`],
    ["updateAgendamentoStatus", (a) => a.updateAgendamentoStatus(6, "Não Compareceu"), "PUT", `${E}/agendamentos/6/status`, { status: "Não Compareceu" }],
    ["getFormandoResumo", (a) => a.getFormandoResumo(31), "GET", `${E}/formandos/31/resumo`],
    ["listFotografos", (a) => a.listFotografos(), "GET", `${E}/fotografos?ativo=1`],
    ["listVendedores", (a) => a.listVendedores(), "GET", `${E}/vendedores?ativo=1`],
    ["listEntregas defaults", (a) => a.listEntregas(), "GET", `${E}/entregas?page=1&pageSize=100`],
    [
      "listEntregas filtered",
      (a) => a.listEntregas({ page: 2, pageSize: 24, status: "Entregue", search: "ana", orderBy: "recentes", selecao_id: 4 }),
      "GET",
      `${E}/entregas?page=2&pageSize=24&status=Entregue&search=ana&orderBy=recentes&selecao_id=4`,
    ],
    ["getEntrega", (a) => a.getEntrega(12), "GET", `${E}/entregas/12`],
    ["listEntregaFotos", (a) => a.listEntregaFotos(12), "GET", `${E}/entregas/12/fotos`],
    ["createEntrega from the production line", (a) => a.createEntrega({ selecao_id: 4 }), "POST", `${E}/entregas`, { selecao_id: 4 }],
    ["updateEntrega status", (a) => a.updateEntrega(12, { status: "Disponível" }), "PUT", `${E}/entregas/12`, { status: "Disponível" }],
    ["updateEntrega download", (a) => a.updateEntrega(12, { permite_download: false }), "PUT", `${E}/entregas/12`, { permite_download: false }],
    ["notifyEntrega", (a) => a.notifyEntrega(12), "POST", `${E}/entregas/12/notificar`, {}],
    ["getKanbanDados", (a) => a.getKanbanDados(), "GET", `${K}/dados`],
    ["listColunaCards", (a) => a.listColunaCards(2), "GET", `${K}/coluna/2/cards`],
    ["createColuna", (a) => a.createColuna("Edição", "#64748b"), "POST", `${K}/colunas`, { nome: "Edição", cor: "#64748b" }],
    ["updateColuna", (a) => a.updateColuna(2, { finaliza_selecao: true }), "PUT", `${K}/colunas/2`, { finaliza_selecao: true }],
    ["deleteColuna", (a) => a.deleteColuna(2), "DELETE", `${K}/colunas/2`],
    ["reorderColunas", (a) => a.reorderColunas([3, 1, 2]), "PUT", `${K}/colunas/reorder`, { ordem: [3, 1, 2] }],
    ["moverParaProducao", (a) => a.moverParaProducao(4), "POST", `${K}/mover-para-producao/4`, {}],
    ["moverSelecao", (a) => a.moverSelecao(4, 2, 0), "PUT", `${K}/mover`, { selecao_id: 4, coluna_destino_id: 2, ordem: 0 }],
    ["moverMultiplas", (a) => a.moverMultiplas([4, 5], 2), "PUT", `${K}/mover-multiplas`, { selecao_ids: [4, 5], coluna_destino_id: 2 }],
    ["reordenarCards", (a) => a.reordenarCards([{ selecao_id: 4, ordem: 1 }]), "PUT", `${K}/reordenar`, { ordens: [{ selecao_id: 4, ordem: 1 }] }],
    ["removerDoKanban", (a) => a.removerDoKanban(4), "DELETE", `${K}/remover/4`],
    ["getHistorico", (a) => a.getHistorico(4), "GET", `${K}/historico/4`],
    ["getProducaoDetalhe", (a) => a.getProducaoDetalhe(4), "GET", `${K}/producao-detalhe/4`],
    ["atribuirProducao clearing", (a) => a.atribuirProducao(4, 5, null), "POST", `${K}/atribuir/4`, { fotografo_id: 5, vendedor_id: null }],
    ["getDeliveryConfig", (a) => a.getDeliveryConfig(), "GET", `${K}/delivery-config`],
    ["saveDeliveryConfig", (a) => a.saveDeliveryConfig([nivel]), "PUT", `${K}/delivery-config`, { config: [nivel] }],
    ["prepararEntrega", (a) => a.prepararEntrega(4), "POST", `${K}/preparar-entrega/4`, {}],
    ["darBaixa", (a) => a.darBaixa(4), "POST", `${K}/dar-baixa/4`, {}],
    ["listPedidos", (a) => a.listPedidos(), "GET", `${G}/selecao-pedidos?limit=200`],
    ["listPedidos filtered", (a) => a.listPedidos({ search: "ana", status: "pendente", galeria_id: 3 }), "GET", `${G}/selecao-pedidos?limit=200&status=pendente&galeria_id=3&search=ana`],
    ["getPedido", (a) => a.getPedido(8), "GET", `${G}/selecao-pedidos/8`],
    ["updatePedidoStatus", (a) => a.updatePedidoStatus(8, "em_producao"), "PUT", `${G}/selecao-pedidos/8/status`, { status: "em_producao" }],
    ["an id from a window parameter", (a) => a.getSelecao("4/../../kanban" as unknown as number), "GET", `${E}/selecoes/4%2F..%2F..%2Fkanban`],
  ])("%s", async (_, call, method, url, body) => {
    const { api, last } = setup();
    await call(api);
    const sent = last();
    expect([sent.method, sent.url]).toEqual([method, url]);
    expect(sent.body).toStrictEqual(body);
    expect(sent.headers).toMatchObject({ Authorization: "Bearer tok", "X-Tenant-Id": "7" });
  });
});

describe("studio answers", () => {
  it.each<[string | null | undefined, string | null]>([
    ["/media/a.jpg", `${HOST}/media/a.jpg`],
    ["media/a.jpg", `${HOST}/media/a.jpg`],
    ["http://cdn.test/a.jpg", "http://cdn.test/a.jpg"],
    ["https://cdn.test/a.jpg", "https://cdn.test/a.jpg"],
    ["", null],
    [null, null],
    [undefined, null],
  ])("absoluteApiUrl(%s) is %s", (value, want) => {
    expect(setup().api.absoluteApiUrl(value)).toBe(want);
    expect(absoluteUrlOn(`${HOST}/`, value)).toBe(want);
  });

  const raw = [
    { id: 1, nome_arquivo: "a.jpg", url_original: "/o/a.jpg", url_thumbnail: "t/a.jpg" },
    { id: 2, nome_arquivo: "b.jpg", url_original: "", url_thumbnail: "" },
    { id: 3, nome_arquivo: "c.jpg", url_original: "https://s3.test/c.jpg", url_thumbnail: null },
  ];
  const resolved = [
    { id: 1, nome_arquivo: "a.jpg", url_original: `${HOST}/o/a.jpg`, url_thumbnail: `${HOST}/t/a.jpg` },
    { id: 2, nome_arquivo: "b.jpg", url_original: "", url_thumbnail: null },
    { id: 3, nome_arquivo: "c.jpg", url_original: "https://s3.test/c.jpg", url_thumbnail: null },
  ];

  it("makes the photo addresses of a selection absolute", async () => {
    const { api, answer } = setup();
    answer({ json: { id: 4, status: "Concluida", formando_avatar: "/av.png", fotos: raw } }, { json: raw });
    expect(await api.getSelecao(4)).toEqual({ id: 4, status: "Concluida", formando_avatar: "/av.png", fotos: resolved });
    expect(await api.listSelecaoFotos(4)).toEqual(resolved);
  });

  it.each<[string, unknown, number | null]>([
    ["Id", { Id: 15, id: 99 }, 15],
    ["id only", { id: 16 }, 16],
    ["neither", { ok: true }, null],
    ["an empty answer", undefined, null],
  ])("createSelecao answers the new id: %s", async (_, json, want) => {
    const { api, answer, last } = setup();
    answer({ status: 201, json });
    const nova = { agendamento_id: 3, fotografo_id: null, vendedor_id: 2, status: "Aguardando", data_limite: "2025-05-01", observacoes: null, qtd_fotos_inclusas: null };
    const outcome = await api.createSelecao(nova).catch((e: unknown) => e);
    expect([last().method, last().url, last().body]).toEqual(["POST", `${E}/selecoes`, nova]);
    if (want === null) {
      expect(outcome).toBeInstanceOf(ApiError);
      expect(outcome).toMatchObject({ message: "Resposta inválida ao criar seleção" });
    } else {
      expect(outcome).toBe(want);
    }
  });

  it("answers the orders, or none when the list is missing", async () => {
    const { api, answer } = setup();
    answer({ json: { pedidos: [{ id: 1, status: "pendente" }] } }, { json: {} }, { json: { pedido: { id: 1, status: "pendente" } } });
    expect(await api.listPedidos()).toEqual([{ id: 1, status: "pendente" }]);
    expect(await api.listPedidos()).toEqual([]);
    expect(await api.getPedido(1)).toEqual({ pedido: { id: 1, status: "pendente" }, fotos: [] });
  });

  it("builds the public delivery link, and refuses a delivery without a token", () => {
    const { api, sent } = setup();
    expect(api.publicEntregaLink("a b/c?d")).toBe(`${SITE}/entrega/a%20b%2Fc%3Fd`);
    for (const token of ["", null, undefined]) {
      let error: unknown;
      try {
        api.publicEntregaLink(token);
      } catch (e) {
        error = e;
      }
      expect(error).toBeInstanceOf(ApiError);
      expect(error).toMatchObject({ message: "Entrega sem token público.", status: 0 });
    }
    expect(sent).toHaveLength(0);
  });

  it("lets the request layer's error through unchanged", async () => {
    const { api, answer, sent } = setup();
    answer({ status: 404, json: { error: "Coluna não encontrada", code: 44 } });
    const error = await api.listColunaCards(9).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message: "Coluna não encontrada", status: 404, code: 44 });
    expect(sent).toHaveLength(1);
  });

  it("stops a call when its caller aborts", async () => {
    const { api, sent } = setup();
    const error = await api.getSelecao(5, { signal: AbortSignal.abort() }).catch((e: unknown) => e);
    expect(error).toMatchObject({ message: "Envio cancelado", code: "aborted" });
    expect(sent).toHaveLength(0);
  });

  it("reads its hosts from the page configuration", () => {
    expect(studioHostsFrom({ apiTierBases: [HOST, "http://127.0.0.12:18080"], webDomains: ["vamoli.test", "graduella.test"] })).toEqual({
      apiHost: HOST,
      publicSite: "https://vamoli.test",
    });
    expect(studioHostsFrom({})).toEqual({ apiHost: "", publicSite: "" });
  });
});
