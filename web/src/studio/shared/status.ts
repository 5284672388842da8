// The status tables of the studio records: labels, CSS modifiers, the key that drives a selection's
// actions, and the moves allowed for an order. Pure: no React.

import type { Flag } from "../types";

/** A flag of the API counts as set when it is true or 1. */
export const isOn = (value: Flag | null | undefined): boolean => value === true || value === 1;

export type StatusClass = "status--warn" | "status--info" | "status--ok" | "status--muted";

const EM_SELECAO = new Set(["EmSelecao", "Em Selecao", "em_selecao"]);

/** The selection status as shown: unknown statuses show themselves (a blank when empty). */
export function selecaoStatusLabel(status: string | null | undefined): string {
  const s = status ?? "";
  if (s === "Aguardando" || s === "pendente") return "Aguardando";
  if (EM_SELECAO.has(s)) return "Em seleção";
  if (s === "Concluida") return "Concluída";
  return s || " ";
}

export function selecaoStatusClass(status: string | null | undefined): StatusClass {
  const s = status ?? "";
  if (s === "Aguardando" || s === "pendente") return "status--warn";
  if (EM_SELECAO.has(s)) return "status--info";
  if (s === "Concluida") return "status--ok";
  return "status--muted";
}

export type SelecaoStatusKey = "aguardando" | "emselecao" | "concluida" | "cancelada" | "expirada" | (string & {});

/** The status reduced for the actions; the tests run in this order ("Cancelada em seleção" is cancelada). */
export function selecaoStatusKey(status: string | null | undefined): SelecaoStatusKey {
  const s = (status ?? "").toLowerCase();
  if (s.includes("conclu")) return "concluida";
  if (s.includes("cancel")) return "cancelada";
  if (s.includes("expir")) return "expirada";
  if (s.includes("selec")) return "emselecao";
  if (s.includes("aguard") || s === "pendente") return "aguardando";
  return s;
}

/** The sidebar's status chips: the status sent to the API (undefined for every one) and the chip's text. */
export const SELECAO_FILTERS: readonly { status: string | undefined; label: string }[] = [
  { status: undefined, label: "Todas" },
  { status: "Aguardando", label: "Aguardando" },
  { status: "EmSelecao", label: "Em seleção" },
  { status: "Concluida", label: "Concluídas" },
  { status: "Expirada", label: "Expiradas" },
];

// Deliveries.

export const ENTREGA_STATUSES = ["Pendente", "Disponível", "Entregue", "Expirada", "Cancelada"] as const;

export const ENTREGA_FILTERS: readonly { status: string | undefined; label: string }[] = [
  { status: undefined, label: "Todas" },
  { status: "Pendente", label: "Pendentes" },
  { status: "Disponível", label: "Disponíveis" },
  { status: "Entregue", label: "Entregues" },
  { status: "Expirada", label: "Expiradas" },
  { status: "Cancelada", label: "Canceladas" },
];

export function entregaStatusClass(status: string | null | undefined): StatusClass {
  switch (status) {
    case "Pendente":
      return "status--warn";
    case "Disponível":
      return "status--ok";
    case "Entregue":
      return "status--info";
    default:
      return "status--muted";
  }
}

// Orders.

type PedidoRow = { label: string; cls: StatusClass; chip: string; next: readonly string[] };

const PEDIDO_TABLE: Readonly<Record<string, PedidoRow>> = {
  pendente: { label: "Pendente", cls: "status--warn", chip: "Pendentes", next: ["confirmado", "cancelado"] },
  confirmado: { label: "Confirmado", cls: "status--info", chip: "Confirmados", next: ["em_producao", "cancelado"] },
  em_producao: { label: "Em produção", cls: "status--info", chip: "Em produção", next: ["entregue", "cancelado"] },
  entregue: { label: "Entregue", cls: "status--ok", chip: "Entregues", next: [] },
  cancelado: { label: "Cancelado", cls: "status--muted", chip: "Cancelados", next: [] },
};

const pedidoRow = (status: string | null | undefined): PedidoRow | undefined =>
  status && Object.hasOwn(PEDIDO_TABLE, status) ? PEDIDO_TABLE[status] : undefined;

export const pedidoStatusLabel = (status: string | null | undefined): string => pedidoRow(status)?.label ?? (status || " ");

export const pedidoStatusClass = (status: string | null | undefined): StatusClass => pedidoRow(status)?.cls ?? "status--muted";

const MOVE_BUTTON: Readonly<Record<string, string>> = {
  confirmado: "Confirmar",
  em_producao: "Iniciar produção",
  entregue: "Marcar entregue",
  cancelado: "Cancelar",
};

/** The moves allowed from an order's status, each with its button's text; none for a status outside the table. */
export function pedidoMoves(status: string | null | undefined): { status: string; button: string }[] {
  return (pedidoRow(status)?.next ?? []).map((next) => ({ status: next, button: MOVE_BUTTON[next] ?? next }));
}

export const PEDIDO_FILTERS: readonly { status: string | undefined; label: string }[] = [
  { status: undefined, label: "Todos" },
  ...Object.entries(PEDIDO_TABLE).map(([status, row]) => ({ status, label: row.chip })),
];
