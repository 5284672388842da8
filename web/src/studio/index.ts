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
export {
  ENTREGA_FILTERS,
  ENTREGA_STATUSES,
  entregaStatusClass,
  isOn,
  PEDIDO_FILTERS,
  pedidoMoves,
  pedidoStatusClass,
  pedidoStatusLabel,
  SELECAO_FILTERS,
  selecaoStatusClass,
  selecaoStatusKey,
  selecaoStatusLabel,
  type SelecaoStatusKey,
  type StatusClass,
} from "./shared/status";
export { compareSelecao, conferenceKey, type Conferencia } from "./shared/conferencia";
export { useConferencia, type ConferenciaState } from "./shared/useConferencia";
export { ConferenciaSelecao } from "./shared/ConferenciaSelecao";
export { AgendamentoChooser, AgendamentoPicker, type AgendamentoPickerProps } from "./shared/AgendamentoPicker";
export { addLocalDays, localIsoDate, periodoRange, PERIODOS, type Periodo } from "./shared/periodo";
export { useCopyText, useStudioApi, useUploadSummary, type UploadSummary } from "./shared/hooks";
export { Avatar, StatusBadge, StatusDot } from "./shared/ui";
export { deadlineLevelOf, defaultDeadlineLevels, type DeadlineLevel } from "./producao/deadline";
export { PrazosPanel, type PrazosPanelProps } from "./producao/PrazosPanel";
export { AgendaDetalheModal, type AgendaDetalheProps } from "./agenda/AgendaDetalheModal";
export { sweepAgendaHandOffs } from "./agenda/handoff";
export { ProducaoDetalheModal, type ProducaoDetalheProps } from "./producao/ProducaoDetalheModal";
export { SelecaoActions, primaryMove, type SelecaoActionsProps } from "./admin/SelecaoActions";
export { SelecaoInfo } from "./admin/SelecaoInfo";
export { SelecaoDetalheModal, type SelecaoDetalheModalProps } from "./admin/SelecaoDetalheModal";
export { StudioDialog } from "./shared/ui";
export { SelecoesWorkspace } from "./selecoes/SelecoesWorkspace";
export { SelecoesSidebar } from "./selecoes/SelecoesSidebar";
export { SelecoesHome } from "./selecoes/SelecoesHome";
export { SelecaoView, canAbrirEsteira } from "./selecoes/SelecaoView";
export { TogaPreviewModal } from "./selecoes/TogaPreviewModal";
export { NovaSelecaoModal } from "./selecoes/NovaSelecaoModal";
export { EntregasWorkspace } from "./entregas/EntregasWorkspace";
export { EntregasSidebar } from "./entregas/EntregasSidebar";
export { EntregasHome } from "./entregas/EntregasHome";
export { EntregaView } from "./entregas/EntregaView";
export { NovaEntregaModal } from "./entregas/NovaEntregaModal";
export { PedidosWorkspace } from "./pedidos/PedidosWorkspace";
export { PedidosSidebar } from "./pedidos/PedidosSidebar";
export { PedidoView } from "./pedidos/PedidoView";
