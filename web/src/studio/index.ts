// Studio management: the client of the studio's API and its records.
export {
  absoluteUrlOn,
  createStudioApi,
  INVALID_CREATE_SELECAO,
  NO_PUBLIC_TOKEN,
  studioHostsFrom,
  type AgendamentosFiltro,
  type ColunaPatch,
  type EntregaPatch,
  type EntregasQuery,
  type EsteiraQuery,
  type GerarParcelas,
  type ListSelecoesFilter,
  type NovaEntrega,
  type NovaSelecao,
  type NovoPagamento,
  type NovoSelecaoProduto,
  type PedidosFilter,
  type ProducaoDetalhe,
  type SelecaoPatch,
  type StudioApi,
  type StudioApiDeps,
  type TogaPreview,
} from "./api";
export type * from "./types";
export { useStudioApi } from "./useStudioApi";
export { deadlineLevelOf, defaultDeadlineLevels, type DeadlineLevel } from "./producao/deadline";
export { PrazosPanel, type PrazosPanelProps } from "./producao/PrazosPanel";
export { AgendaDetalheModal, type AgendaDetalheProps } from "./agenda/AgendaDetalheModal";
export { sweepAgendaHandOffs } from "./agenda/handoff";
