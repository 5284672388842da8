// The production board: its columns, the cards of the selections in production, their history,
// the deadline levels, and the steps that take a selection onto the board and off it again.

import { fail, field, flag, json, notFound, pick, route, sameId } from "./common.mjs";
import { entregaDaSelecao, mine, mineSelecao, selecaoView } from "./studio.mjs";

const K = "/api/admin/estudio/kanban";

const tenantOf = (ctx) => ctx.session.tenant.id;

const colunasOf = (ctx) =>
  ctx.world.where("kanban_colunas", (c) => sameId(c.tenant_id, tenantOf(ctx))).sort((a, b) => a.ordem - b.ordem || a.id - b.id);

const mineColuna = (ctx, id) => mine(ctx, "kanban_colunas", id, "Coluna não encontrada.");

const cardOf = (world, selecaoId) => world.all("kanban_cards").find((c) => sameId(c.selecao_id, selecaoId)) ?? null;

const cardsIn = (world, colunaId) =>
  world.where("kanban_cards", (c) => sameId(c.coluna_id, colunaId)).sort((a, b) => a.ordem - b.ordem);

const colunaView = ({ tenant_id: _t, ordem: _o, ...coluna }) => coluna;

const cardView = ({ id: _id, ...card }) => card;

function historico(ctx, selecaoId, origem, destino, observacao) {
  ctx.world.add("kanban_historico", {
    selecao_id: selecaoId,
    coluna_origem_nome: origem?.nome ?? null,
    coluna_destino_nome: destino?.nome ?? null,
    moved_by: ctx.session.user.name,
    observacao,
  });
}

/** Puts card at position ordem of its column and numbers the column's cards again from 0. */
function place(world, card, colunaId, ordem) {
  const others = cardsIn(world, colunaId).filter((c) => c !== card);
  const at = Math.max(0, Math.min(Number.isInteger(ordem) ? ordem : others.length, others.length));
  others.splice(at, 0, card);
  card.coluna_id = colunaId;
  others.forEach((c, i) => (c.ordem = i));
}

function move(ctx, selecaoId, colunaId, ordem) {
  const card = cardOf(ctx.world, selecaoId);
  if (!card) notFound("A seleção não está na produção.");
  mineSelecao(ctx, selecaoId);
  const destino = mineColuna(ctx, colunaId);
  if (!sameId(card.coluna_id, destino.id)) {
    historico(ctx, card.selecao_id, ctx.world.get("kanban_colunas", card.coluna_id), destino, null);
    card.moved_at = ctx.world.now().toISOString();
  }
  place(ctx.world, card, destino.id, ordem);
}

function takeOff(ctx, observacao) {
  const selecao = mineSelecao(ctx, ctx.params.selecaoId);
  const card = cardOf(ctx.world, selecao.id);
  if (!card) notFound("A seleção não está na produção.");
  ctx.world.remove("kanban_cards", (c) => c === card);
  selecao.em_producao = 0;
  historico(ctx, selecao.id, ctx.world.get("kanban_colunas", card.coluna_id), null, observacao);
  return { success: true };
}

function validLevels(config) {
  return Array.isArray(config) && config.length > 0 && config.every((l) =>
    Number.isInteger(l?.nivel) && typeof l.label === "string" && typeof l.cor === "string" &&
    (l.max_dias === null || (Number.isInteger(l.max_dias) && l.max_dias >= 0)));
}

export const kanbanRoutes = [
  route("GET", `${K}/dados`, (ctx) => {
    const colunas = colunasOf(ctx);
    const ids = new Set(colunas.map((c) => c.id));
    const cards = ctx.world.where("kanban_cards", (c) => ids.has(c.coluna_id)).sort((a, b) => a.ordem - b.ordem);
    return { colunas: colunas.map(colunaView), selecoes: cards.map(cardView) };
  }),
  route("GET", `${K}/coluna/:id/cards`, (ctx) => {
    const coluna = mineColuna(ctx, ctx.params.id);
    const selecoes = cardsIn(ctx.world, coluna.id).flatMap((c) => {
      const selecao = ctx.world.get("selecoes", c.selecao_id);
      return selecao ? [selecaoView(ctx.world, selecao)] : [];
    });
    return { selecoes };
  }),
  route("POST", `${K}/colunas`, (ctx) => {
    const coluna = ctx.world.add("kanban_colunas", { tenant_id: tenantOf(ctx), nome: String(field(ctx, "nome")).trim(), cor: ctx.body.cor ?? "#64748b" });
    return json(201, { success: true, id: coluna.id });
  }),
  route("PUT", `${K}/colunas/reorder`, (ctx) => {
    const ordem = ctx.body?.ordem;
    if (!Array.isArray(ordem)) fail(400, "O campo ordem é obrigatório.");
    const colunas = ordem.map((id) => mineColuna(ctx, id));
    colunas.forEach((c, i) => (c.ordem = i));
    return { success: true };
  }),
  route("PUT", `${K}/colunas/:id`, (ctx) => {
    const coluna = mineColuna(ctx, ctx.params.id);
    const patch = pick(ctx.body, ["nome", "cor", "recebe_selecao", "finaliza_selecao"]);
    // One entry column and one finishing column: setting the flag takes it from the others.
    for (const key of ["recebe_selecao", "finaliza_selecao"]) {
      if (patch[key] === undefined) continue;
      patch[key] = flag(patch[key]);
      if (patch[key]) for (const other of colunasOf(ctx)) other[key] = 0;
    }
    Object.assign(coluna, patch);
    return { success: true };
  }),
  route("DELETE", `${K}/colunas/:id`, (ctx) => {
    const coluna = mineColuna(ctx, ctx.params.id);
    // Its cards go to the end of the first remaining column; the last column cannot go while it has cards.
    const cards = cardsIn(ctx.world, coluna.id);
    const primeira = colunasOf(ctx).find((c) => c !== coluna);
    if (cards.length > 0 && !primeira) fail(400, "Mova as seleções desta coluna antes de excluí-la.");
    for (const card of cards) place(ctx.world, card, primeira.id, undefined);
    ctx.world.remove("kanban_colunas", (c) => c === coluna);
    return { success: true };
  }),
  route("POST", `${K}/mover-para-producao/:selecaoId`, (ctx) => {
    const selecao = mineSelecao(ctx, ctx.params.selecaoId);
    if (cardOf(ctx.world, selecao.id)) fail(409, "A seleção já está na produção.");
    const colunas = colunasOf(ctx);
    const entrada = colunas.find((c) => flag(c.recebe_selecao)) ?? colunas[0];
    if (!entrada) fail(400, "Cadastre uma coluna de produção antes.");
    const card = ctx.world.add("kanban_cards", { selecao_id: selecao.id, coluna_id: entrada.id });
    place(ctx.world, card, entrada.id, undefined);
    selecao.em_producao = 1;
    historico(ctx, selecao.id, null, entrada, "Enviada para a produção");
    return { success: true };
  }),
  route("PUT", `${K}/mover`, (ctx) => {
    move(ctx, field(ctx, "selecao_id"), field(ctx, "coluna_destino_id"), ctx.body.ordem);
    return { success: true };
  }),
  route("PUT", `${K}/mover-multiplas`, (ctx) => {
    const ids = ctx.body?.selecao_ids;
    if (!Array.isArray(ids) || ids.length === 0) fail(400, "O campo selecao_ids é obrigatório.");
    for (const id of ids) move(ctx, id, field(ctx, "coluna_destino_id"), undefined);
    return { success: true };
  }),
  route("PUT", `${K}/reordenar`, (ctx) => {
    const ordens = ctx.body?.ordens;
    if (!Array.isArray(ordens)) fail(400, "O campo ordens é obrigatório.");
    for (const { selecao_id: id, ordem } of ordens) {
      mineSelecao(ctx, id);
      const card = cardOf(ctx.world, id);
      if (card) card.ordem = Number(ordem);
    }
    return { success: true };
  }),
  route("DELETE", `${K}/remover/:selecaoId`, (ctx) => takeOff(ctx, "Removida da produção")),
  route("GET", `${K}/historico/:selecaoId`, (ctx) => {
    const selecao = mineSelecao(ctx, ctx.params.selecaoId);
    const list = ctx.world.where("kanban_historico", (h) => sameId(h.selecao_id, selecao.id)).sort((a, b) => b.id - a.id);
    return { historico: list.map(({ selecao_id: _s, ...h }) => h) };
  }),
  route("GET", `${K}/producao-detalhe/:selecaoId`, (ctx) => {
    const selecao = mineSelecao(ctx, ctx.params.selecaoId);
    const list = ctx.world.where("kanban_historico", (h) => sameId(h.selecao_id, selecao.id)).sort((a, b) => b.id - a.id);
    const ativos = (c) => ctx.world.where(c, (r) => sameId(r.tenant_id, tenantOf(ctx)) && flag(r.ativo))
      .map(({ tenant_id: _t, ...r }) => r);
    return {
      selecao: selecaoView(ctx.world, selecao, { withFotos: true }),
      historico: list.map(({ selecao_id: _s, ...h }) => h),
      fotografos: ativos("fotografos"),
      vendedores: ativos("vendedores"),
    };
  }),
  route("POST", `${K}/atribuir/:selecaoId`, (ctx) => {
    const selecao = mineSelecao(ctx, ctx.params.selecaoId);
    for (const [key, collection] of [["fotografo_id", "fotografos"], ["vendedor_id", "vendedores"]]) {
      if (ctx.body[key] === undefined) continue;
      if (ctx.body[key] !== null) mine(ctx, collection, ctx.body[key], "Pessoa não encontrada.");
      selecao[key] = ctx.body[key];
    }
    return { success: true };
  }),
  route("GET", `${K}/delivery-config`, (ctx) => ({ config: ctx.session.tenant.delivery_config })),
  route("PUT", `${K}/delivery-config`, (ctx) => {
    if (!validLevels(ctx.body?.config)) fail(400, "Configuração de prazos inválida.");
    ctx.session.tenant.delivery_config = ctx.body.config.map((l) => pick(l, ["nivel", "label", "max_dias", "cor"]));
    return { success: true };
  }),
  route("POST", `${K}/preparar-entrega/:selecaoId`, (ctx) => {
    const selecao = mineSelecao(ctx, ctx.params.selecaoId);
    const existing = ctx.world.all("entregas").find((e) => sameId(e.SelecaoId, selecao.id) && e.Status !== "Cancelada");
    const entrega = existing ?? entregaDaSelecao(ctx, selecao, { agendamento_id: selecao.agendamento_id });
    return { entrega_id: entrega.Id };
  }),
  route("POST", `${K}/dar-baixa/:selecaoId`, (ctx) => takeOff(ctx, "Entrega finalizada")),
];
