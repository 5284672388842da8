// The studio's calls to the business's API, one function per endpoint, under two bases: the studio
// administration (selections, schedule, people, deliveries, the production board) and the gallery
// administration (orders). Credentials, failover and errors are the request layer's business: each
// function lets its ApiError through unchanged and none retries, caches or shows anything.

import { ApiError, type RequestLayer } from "../shell";
import type {
  Agendamento,
  ContagemPeriodos,
  Entrega,
  EntregaFoto,
  EntregasPage,
  Fotografo,
  HistoricoMovimento,
  Id,
  KanbanCard,
  KanbanColuna,
  NivelPrazo,
  Pedido,
  PedidoFoto,
  ProdutoDisponivel,
  ResumoFormando,
  ResumoPagamentos,
  Selecao,
  SelecaoFoto,
  SelecaoProduto,
  SelecoesEsteiraPage,
  Vendedor,
} from "./types";

export type StudioApiDeps = Pick<RequestLayer, "apiRequest"> & {
  /** The business's main API host; relative photo paths are resolved against it. */
  apiHost: string;
  /** The business's public site, where graduates open their deliveries. */
  publicSite: string;
};

const ESTUDIO = "/api/admin/estudio";
const KANBAN = `${ESTUDIO}/kanban`;
const GALERIAS = "/api/galerias-admin";

export const INVALID_CREATE_SELECAO = "Resposta inválida ao criar seleção";
export const NO_PUBLIC_TOKEN = "Entrega sem token público.";

// Ids can come from window parameters: each one stays a single path segment.
const seg = (id: Id | string) => encodeURIComponent(String(id));

type QueryValue = string | number | boolean | null | undefined;

/** Keys in the order given; a pair whose value is undefined is left out, and no keys means no "?". */
function withQuery(path: string, pairs: [string, QueryValue][]): string {
  const params = new URLSearchParams();
  for (const [key, value] of pairs) if (value !== undefined && value !== null) params.append(key, String(value));
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

// Text filters count only when non-empty.
const whenSet = (value: string | number | null | undefined) => (value ? value : undefined);

/** A photo address as the page can load it; null for an empty one. */
export function absoluteUrlOn(host: string, value: string | null | undefined): string | null {
  if (!value) return null;
  if (value.startsWith("http://") || value.startsWith("https://")) return value;
  const base = host.replace(/\/+$/, "");
  return value.startsWith("/") ? base + value : `${base}/${value}`;
}

export type ListSelecoesFilter = { status?: string; em_producao?: number; sem_entrega?: number };

export type EsteiraQuery = { search?: string; page?: number; page_size?: number };

export type NovaSelecao = {
  agendamento_id: Id | null;
  fotografo_id: Id | null;
  vendedor_id: Id | null;
  status: string;
  data_limite: string | null;
  observacoes: string | null;
  qtd_fotos_inclusas: number | null;
};

export type SelecaoPatch = Partial<{
  status: string;
  liberado_app: boolean | 0 | 1;
  data_limite: string | null;
  fotografo_id: Id | null;
  vendedor_id: Id | null;
  qtd_fotos_inclusas: number | null;
  observacoes: string | null;
}>;

export type NovoSelecaoProduto = {
  produto_id: Id;
  variacao_id: Id | null;
  quantidade: number;
  preco_unitario: number;
  observacoes: string | null;
};

export type NovoPagamento = { valor: number; data_pagamento: string | null; forma_pagamento: string; observacoes: string | null };

export type GerarParcelas = {
  valor_total: number;
  num_parcelas: number;
  valor_entrada: number;
  forma_pagamento: string;
  /** Left out when the form has none. */
  data_primeira_parcela?: string;
  observacoes?: string | null;
};

export type TogaPreview = { preview_url?: string; url?: string; s3_key: string };

export type AgendamentosFiltro = { data_inicio?: string; data_fim?: string; fotografo_id?: Id | null; status?: string };

export type EntregasQuery = {
  page?: number;
  pageSize?: number;
  status?: string;
  search?: string;
  orderBy?: string;
  selecao_id?: Id | null;
};

export type NovaEntrega = Partial<{
  agendamento_id: Id | null;
  selecao_id: Id | null;
  status: string;
  permite_download: boolean | 0 | 1;
  data_expiracao: string | null;
  observacoes: string | null;
}>;

export type EntregaPatch = { status: string } | { permite_download: boolean | 0 | 1 };

export type ColunaPatch = Partial<{ nome: string; cor: string; recebe_selecao: boolean | 0 | 1; finaliza_selecao: boolean | 0 | 1 }>;

export type ProducaoDetalhe = {
  selecao: Selecao;
  historico: HistoricoMovimento[];
  fotografos: Fotografo[];
  vendedores: Vendedor[];
};

export type PedidosFilter = { status?: string; galeria_id?: Id | null; search?: string };

/** What every call takes besides its own arguments: the caller's abort signal. */
export type Req = { signal?: AbortSignal };

export function createStudioApi({ apiRequest, apiHost, publicSite }: StudioApiDeps) {
  const get = <T>(req: Req, path: string) => apiRequest<T>(path, req);
  const send = async (req: Req, method: string, path: string, body?: unknown) => {
    await apiRequest(path, { ...req, method, ...(body !== undefined ? { body } : {}) });
  };

  const absoluteApiUrl = (value: string | null | undefined) => absoluteUrlOn(apiHost, value);

  // An empty url_original keeps its raw value; the thumbnail always takes the resolved one.
  const withAbsoluteUrls = (foto: SelecaoFoto): SelecaoFoto => ({
    ...foto,
    url_original: absoluteApiUrl(foto.url_original) ?? foto.url_original,
    url_thumbnail: absoluteApiUrl(foto.url_thumbnail),
  });
  const fotosWithAbsoluteUrls = (fotos: unknown) => (Array.isArray(fotos) ? (fotos as SelecaoFoto[]).map(withAbsoluteUrls) : fotos);

  const sel = (id: Id, rest = "") => `${ESTUDIO}/selecoes/${seg(id)}${rest}`;

  return {
    absoluteApiUrl,

    // Selections.
    listSelecoes: (filter: ListSelecoesFilter = {}, req: Req = {}) =>
      get<Selecao[]>(req, 
        withQuery(`${ESTUDIO}/selecoes`, [
          ["status", whenSet(filter.status)],
          ["em_producao", filter.em_producao],
          ["sem_entrega", filter.sem_entrega],
        ]),
      ),
    listSelecoesEsteira: ({ search, page = 1, page_size = 24 }: EsteiraQuery = {}, req: Req = {}) =>
      get<SelecoesEsteiraPage>(req, 
        withQuery(`${ESTUDIO}/selecoes-esteira`, [
          ["search", whenSet(search)],
          ["page", page],
          ["page_size", page_size],
        ]),
      ),
    getSelecao: async (id: Id, req: Req = {}) => {
      const selecao = await get<Selecao>(req, sel(id));
      if (selecao && typeof selecao === "object" && "fotos" in selecao) {
        return { ...selecao, fotos: fotosWithAbsoluteUrls(selecao.fotos) } as Selecao;
      }
      return selecao;
    },
    listSelecaoFotos: async (id: Id, req: Req = {}) => fotosWithAbsoluteUrls(await get<SelecaoFoto[]>(req, sel(id, "/fotos"))) as SelecaoFoto[],
    createSelecao: async (nova: NovaSelecao, req: Req = {}): Promise<Id> => {
      const answer = await apiRequest<{ Id?: Id | null; id?: Id | null } | null>(`${ESTUDIO}/selecoes`, { ...req, method: "POST", body: nova });
      const id = answer?.Id ?? answer?.id;
      if (id === undefined || id === null) throw new ApiError(INVALID_CREATE_SELECAO, 0);
      return id;
    },
    updateSelecao: (id: Id, patch: SelecaoPatch, req: Req = {}) => send(req, "PUT", sel(id), patch),
    deleteSelecao: (id: Id, req: Req = {}) => send(req, "DELETE", sel(id)),
    deleteSelecaoFoto: (id: Id, fotoId: Id, req: Req = {}) => send(req, "DELETE", sel(id, `/fotos/${seg(fotoId)}`)),
    listSelecaoProdutos: (id: Id, req: Req = {}) => get<SelecaoProduto[]>(req, sel(id, "/produtos")),
    listProdutosDisponiveis: (id: Id, req: Req = {}) => get<ProdutoDisponivel[]>(req, sel(id, "/produtos-disponiveis")),
    addSelecaoProduto: (id: Id, produto: NovoSelecaoProduto, req: Req = {}) => send(req, "POST", sel(id, "/produtos"), produto),
    removeSelecaoProduto: (id: Id, itemId: Id, req: Req = {}) => send(req, "DELETE", sel(id, `/produtos/${seg(itemId)}`)),
    listPagamentos: (id: Id, req: Req = {}) => get<ResumoPagamentos>(req, sel(id, "/pagamentos")),
    addPagamento: (id: Id, pagamento: NovoPagamento, req: Req = {}) => send(req, "POST", sel(id, "/pagamentos"), pagamento),
    removePagamento: (id: Id, pagamentoId: Id, req: Req = {}) => send(req, "DELETE", sel(id, `/pagamentos/${seg(pagamentoId)}`)),
    gerarParcelas: (id: Id, plano: GerarParcelas, req: Req = {}) =>
      apiRequest<{ parcelas_criadas: number }>(sel(id, "/gerar-parcelas"), { ...req, method: "POST", body: plano }),
    previewToga: (id: Id, fotoId: Id, req: Req = {}) => apiRequest<TogaPreview>(sel(id, `/fotos/${seg(fotoId)}/preview-toga`), { ...req, method: "POST" }),
    confirmarToga: (id: Id, s3Key: string, req: Req = {}) => send(req, "POST", sel(id, "/confirmar-toga"), { s3_key: s3Key }),
    descartarToga: (id: Id, s3Key: string, req: Req = {}) => send(req, "POST", sel(id, "/descartar-toga"), { s3_key: s3Key }),

    // Schedule and people.
    listAgendamentos: (dataInicio: string, dataFim: string, req: Req = {}) =>
      get<Agendamento[]>(req, 
        withQuery(`${ESTUDIO}/agendamentos`, [
          ["data_inicio", whenSet(dataInicio)],
          ["data_fim", whenSet(dataFim)],
        ]),
      ),
    listAgendamentosFiltro: (filtro: AgendamentosFiltro, req: Req = {}) =>
      get<Agendamento[]>(req, 
        withQuery(`${ESTUDIO}/agendamentos`, [
          ["data_inicio", whenSet(filtro.data_inicio)],
          ["data_fim", whenSet(filtro.data_fim)],
          ["fotografo_id", whenSet(filtro.fotografo_id)],
          ["status", whenSet(filtro.status)],
        ]),
      ),
    countAgendamentosPorPeriodo: (req: Req = {}) => get<ContagemPeriodos>(req, `${ESTUDIO}/agendamentos/contagem-periodos`),
    updateAgendamentoStatus: (id: Id, status: string, req: Req = {}) => send(req, "PUT", `${ESTUDIO}/agendamentos/${seg(id)}/status`, { status }),
    getFormandoResumo: (formandoId: Id, req: Req = {}) => get<ResumoFormando>(req, `${ESTUDIO}/formandos/${seg(formandoId)}/resumo`),
    listFotografos: (req: Req = {}) => get<Fotografo[]>(req, `${ESTUDIO}/fotografos?ativo=1`),
    listVendedores: (req: Req = {}) => get<Vendedor[]>(req, `${ESTUDIO}/vendedores?ativo=1`),

    // Deliveries.
    listEntregas: ({ page = 1, pageSize = 100, status, search, orderBy, selecao_id }: EntregasQuery = {}, req: Req = {}) =>
      get<EntregasPage>(req, 
        withQuery(`${ESTUDIO}/entregas`, [
          ["page", page],
          ["pageSize", pageSize],
          ["status", whenSet(status)],
          ["search", whenSet(search)],
          ["orderBy", whenSet(orderBy)],
          ["selecao_id", whenSet(selecao_id)],
        ]),
      ),
    getEntrega: (id: Id, req: Req = {}) => get<Entrega>(req, `${ESTUDIO}/entregas/${seg(id)}`),
    listEntregaFotos: (id: Id, req: Req = {}) => get<EntregaFoto[]>(req, `${ESTUDIO}/entregas/${seg(id)}/fotos`),
    createEntrega: (nova: NovaEntrega, req: Req = {}) =>
      apiRequest<{ Id?: Id; id?: Id }>(`${ESTUDIO}/entregas`, { ...req, method: "POST", body: nova }),
    updateEntrega: (id: Id, patch: EntregaPatch, req: Req = {}) => send(req, "PUT", `${ESTUDIO}/entregas/${seg(id)}`, patch),
    notifyEntrega: (id: Id, req: Req = {}) => send(req, "POST", `${ESTUDIO}/entregas/${seg(id)}/notificar`, {}),
    publicEntregaLink: (token: string | null | undefined): string => {
      if (!token) throw new ApiError(NO_PUBLIC_TOKEN, 0);
      return `${publicSite.replace(/\/+$/, "")}/entrega/${encodeURIComponent(token)}`;
    },

    // Production board.
    getKanbanDados: (req: Req = {}) => get<{ colunas: KanbanColuna[]; selecoes: KanbanCard[] }>(req, `${KANBAN}/dados`),
    listColunaCards: (colunaId: Id, req: Req = {}) => get<{ selecoes: Selecao[] }>(req, `${KANBAN}/coluna/${seg(colunaId)}/cards`),
    createColuna: (nome: string, cor: string, req: Req = {}) => send(req, "POST", `${KANBAN}/colunas`, { nome, cor }),
    updateColuna: (colunaId: Id, patch: ColunaPatch, req: Req = {}) => send(req, "PUT", `${KANBAN}/colunas/${seg(colunaId)}`, patch),
    deleteColuna: (colunaId: Id, req: Req = {}) => send(req, "DELETE", `${KANBAN}/colunas/${seg(colunaId)}`),
    reorderColunas: (ordem: readonly Id[], req: Req = {}) => send(req, "PUT", `${KANBAN}/colunas/reorder`, { ordem }),
    moverParaProducao: (selecaoId: Id, req: Req = {}) => send(req, "POST", `${KANBAN}/mover-para-producao/${seg(selecaoId)}`, {}),
    moverSelecao: (selecaoId: Id, colunaDestinoId: Id, ordem: number, req: Req = {}) =>
      send(req, "PUT", `${KANBAN}/mover`, { selecao_id: selecaoId, coluna_destino_id: colunaDestinoId, ordem }),
    moverMultiplas: (selecaoIds: readonly Id[], colunaDestinoId: Id, req: Req = {}) =>
      send(req, "PUT", `${KANBAN}/mover-multiplas`, { selecao_ids: selecaoIds, coluna_destino_id: colunaDestinoId }),
    reordenarCards: (ordens: readonly { selecao_id: Id; ordem: number }[], req: Req = {}) => send(req, "PUT", `${KANBAN}/reordenar`, { ordens }),
    removerDoKanban: (selecaoId: Id, req: Req = {}) => send(req, "DELETE", `${KANBAN}/remover/${seg(selecaoId)}`),
    getHistorico: (selecaoId: Id, req: Req = {}) => get<{ historico: HistoricoMovimento[] }>(req, `${KANBAN}/historico/${seg(selecaoId)}`),
    getProducaoDetalhe: (selecaoId: Id, req: Req = {}) => get<ProducaoDetalhe>(req, `${KANBAN}/producao-detalhe/${seg(selecaoId)}`),
    atribuirProducao: (selecaoId: Id, fotografoId: Id | null, vendedorId: Id | null, req: Req = {}) =>
      send(req, "POST", `${KANBAN}/atribuir/${seg(selecaoId)}`, { fotografo_id: fotografoId, vendedor_id: vendedorId }),
    getDeliveryConfig: (req: Req = {}) => get<{ config: NivelPrazo[] }>(req, `${KANBAN}/delivery-config`),
    saveDeliveryConfig: (config: readonly NivelPrazo[], req: Req = {}) => send(req, "PUT", `${KANBAN}/delivery-config`, { config }),
    prepararEntrega: (selecaoId: Id, req: Req = {}) =>
      apiRequest<{ entrega_id: Id }>(`${KANBAN}/preparar-entrega/${seg(selecaoId)}`, { ...req, method: "POST", body: {} }),
    darBaixa: (selecaoId: Id, req: Req = {}) => send(req, "POST", `${KANBAN}/dar-baixa/${seg(selecaoId)}`, {}),

    // Orders.
    listPedidos: async (filter: PedidosFilter = {}, req: Req = {}): Promise<Pedido[]> => {
      const answer = await get<{ pedidos?: Pedido[] } | null>(req, 
        withQuery(`${GALERIAS}/selecao-pedidos`, [
          ["limit", "200"],
          ["status", whenSet(filter.status)],
          ["galeria_id", whenSet(filter.galeria_id)],
          ["search", whenSet(filter.search)],
        ]),
      );
      return answer?.pedidos ?? [];
    },
    getPedido: async (id: Id, req: Req = {}): Promise<{ pedido: Pedido; fotos: PedidoFoto[] }> => {
      const answer = await get<{ pedido: Pedido; fotos?: PedidoFoto[] }>(req, `${GALERIAS}/selecao-pedidos/${seg(id)}`);
      return { ...answer, fotos: answer?.fotos ?? [] };
    },
    updatePedidoStatus: (id: Id, status: string, req: Req = {}) => send(req, "PUT", `${GALERIAS}/selecao-pedidos/${seg(id)}/status`, { status }),
  };
}

export type StudioApi = ReturnType<typeof createStudioApi>;

/**
 * The hosts of the page configuration: the first API tier is the main API host; the public site
 * is the first web domain's.
 */
export function studioHostsFrom(config: Readonly<Record<string, unknown>>): Pick<StudioApiDeps, "apiHost" | "publicSite"> {
  const tiers = Array.isArray(config.apiTierBases) ? config.apiTierBases : [];
  const domains = Array.isArray(config.webDomains) ? config.webDomains : [];
  const apiHost = typeof tiers[0] === "string" ? tiers[0] : "";
  const publicSite = typeof domains[0] === "string" && domains[0] ? `https://${domains[0]}` : "";
  return { apiHost, publicSite };
}
