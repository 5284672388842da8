// The studio administration: selections with their photos, products, payments and gown photo;
// the schedule, photographers, sellers and graduates' summaries; deliveries; and orders chosen in
// a gallery. The production board is in kanban.mjs. Every route sees only its tenant's records.

import { addDays, isoDate } from "../dates.mjs";
import { fail, field, flag, intQuery, json, notFound, paginate, pick, route, sameId } from "./common.mjs";

const E = "/api/admin/estudio";
const G = "/api/galerias-admin";

export const SELECAO_STATUSES = ["Aguardando", "EmSelecao", "Concluida", "Expirada", "Cancelada"];
export const AGENDAMENTO_STATUSES = ["Pendente", "Confirmado", "Realizado", "Não Compareceu", "Cancelado", "Reagendado"];
export const ENTREGA_STATUSES = ["Pendente", "Disponível", "Entregue", "Expirada", "Cancelada"];
export const PEDIDO_STATUSES = ["pendente", "confirmado", "em_producao", "entregue", "cancelado"];

const tenantOf = (ctx) => ctx.session.tenant.id;

/** The tenant's record with this id, or the 404 the API gives. */
export function mine(ctx, collection, id, message) {
  const record = ctx.world.get(collection, id);
  if (!record || !sameId(record.tenant_id, tenantOf(ctx))) notFound(message);
  return record;
}

export const mineSelecao = (ctx, id = ctx.params.id) => mine(ctx, "selecoes", id, "Seleção não encontrada.");
export const mineEntrega = (ctx, id = ctx.params.id) => mine(ctx, "entregas", id, "Entrega não encontrada.");

const ofTenant = (ctx, collection) => ctx.world.where(collection, (r) => sameId(r.tenant_id, tenantOf(ctx)));

const withoutTenant = ({ tenant_id: _tenant, ...rest }) => rest;

const byText = (a, b) => String(a ?? "").localeCompare(String(b ?? ""), "pt-BR");

const matches = (search, ...values) => {
  const wanted = search.toLowerCase();
  return values.some((v) => typeof v === "string" && v.toLowerCase().includes(wanted));
};

const fotosOf = (world, selecaoId) => world.where("selecao_fotos", (f) => sameId(f.selecao_id, selecaoId));

/** A selection as the API lists it: the counts, the graduate and the photographer joined in. */
export function selecaoView(world, selecao, { withFotos = false } = {}) {
  const fotos = fotosOf(world, selecao.id);
  const formando = selecao.formando_id == null ? null : world.get("formandos", selecao.formando_id);
  const fotografo = selecao.fotografo_id == null ? null : world.get("fotografos", selecao.fotografo_id);
  const selecionadas = fotos.filter((f) => flag(f.selecionada)).length;
  const convite = fotos.filter((f) => flag(f.convite));
  const view = {
    ...withoutTenant(selecao),
    formando_nome: selecao.formando_nome ?? formando?.nome_completo ?? null,
    formando_avatar: selecao.formando_avatar ?? formando?.avatar_url ?? null,
    turma_nome: selecao.turma_nome ?? formando?.turma_nome ?? null,
    total_fotos: fotos.length,
    fotos_selecionadas: selecionadas,
    fotos_extras: selecao.qtd_fotos_inclusas == null ? 0 : Math.max(0, selecionadas - selecao.qtd_fotos_inclusas),
    fotografo_nome: fotografo?.nome ?? null,
    tem_convite: convite.length > 0 ? 1 : 0,
    qtd_convite: convite.length,
    nome_foto_convite: convite[0]?.nome_arquivo ?? null,
  };
  if (withFotos) view.fotos = fotos.map(fotoView);
  return view;
}

const fotoView = ({ selecao_id: _s, client_upload_id: _c, ...foto }) => foto;

export function agendamentoView(world, ag) {
  const formando = ag.formando_id == null ? null : world.get("formandos", ag.formando_id);
  const fotografo = ag.fotografo_id == null ? null : world.get("fotografos", ag.fotografo_id);
  return {
    ...withoutTenant(ag),
    formando_nome: formando?.nome_completo ?? null,
    formando_avatar: formando?.avatar_url ?? null,
    formando_telefone: formando?.telefone_celular ?? null,
    formando_email: formando?.email_pessoal ?? null,
    turma_nome: ag.turma_nome ?? formando?.turma_nome ?? null,
    fotografo_nome: fotografo?.nome ?? null,
    fotografo_cor: fotografo?.cor ?? null,
  };
}

const entregaFotoView = ({ entrega_id: _e, client_upload_id: _c, ...foto }) => foto;

export function entregaView(world, entrega, { withFotos = false } = {}) {
  const formando = entrega.formando_id == null ? null : world.get("formandos", entrega.formando_id);
  const fotos = world.where("entrega_fotos", (f) => sameId(f.entrega_id, entrega.Id));
  const view = {
    ...withoutTenant(entrega),
    formando_nome: entrega.formando_nome ?? formando?.nome_completo ?? null,
    formando_avatar: formando?.avatar_url ?? null,
    turma_nome: formando?.turma_nome ?? null,
    qtd_fotos: fotos.length,
  };
  if (withFotos) view.fotos = fotos.map(entregaFotoView);
  return view;
}

/** The selection's total: the sum of its products, when it has any. */
function recomputeTotal(world, selecao) {
  const produtos = world.where("selecao_produtos", (p) => sameId(p.selecao_id, selecao.id));
  if (produtos.length > 0) selecao.valor_total = produtos.reduce((sum, p) => sum + p.preco_total, 0);
}

function resumoPagamentos(world, selecao) {
  const recebimentos = world.where("recebimentos", (r) => sameId(r.selecao_id, selecao.id));
  const sum = (list) => Math.round(list.reduce((s, r) => s + Number(r.valor), 0) * 100) / 100;
  const totalApp = sum(recebimentos.filter((r) => r.origem === "app"));
  const totalManual = sum(recebimentos.filter((r) => r.origem !== "app"));
  const valorTotal = Number(selecao.valor_total) || 0;
  return {
    valor_total: valorTotal,
    total_app: totalApp,
    total_manual: totalManual,
    saldo: Math.round((valorTotal - totalApp - totalManual) * 100) / 100,
    recebimentos: recebimentos.map(({ selecao_id: _s, origem: _o, ...r }) => r),
  };
}

function removeSelecao(world, selecao) {
  const id = selecao.id;
  for (const c of ["selecao_fotos", "selecao_produtos", "recebimentos", "parcelas", "kanban_cards", "kanban_historico"]) {
    world.remove(c, (r) => sameId(r.selecao_id, id));
  }
  for (const ag of world.where("agendamentos", (a) => sameId(a.selecao_id, id))) ag.selecao_id = null;
  world.remove("selecoes", (s) => s.id === id);
}

function contagem(ctx) {
  const now = ctx.world.now();
  const hoje = isoDate(now);
  const amanha = isoDate(addDays(now, 1));
  const domingo = isoDate(addDays(now, -now.getDay()));
  const sabado = isoDate(addDays(now, 6 - now.getDay()));
  const mes = hoje.slice(0, 7);
  const datas = ofTenant(ctx, "agendamentos").map((a) => a.data_agendamento);
  return {
    hoje: datas.filter((d) => d === hoje).length,
    amanha: datas.filter((d) => d === amanha).length,
    semana: datas.filter((d) => d >= domingo && d <= sabado).length,
    mes: datas.filter((d) => d.startsWith(mes)).length,
    todos: datas.length,
  };
}

function resumoFormando(ctx) {
  const formando = ctx.world.get("formandos", ctx.params.id);
  if (!formando || !sameId(formando.tenant_id, tenantOf(ctx))) return json(404, { success: false, message: "Formando não encontrado." });
  const selecoes = new Set(ctx.world.where("selecoes", (s) => sameId(s.formando_id, formando.id)).map((s) => s.id));
  const parcelas = ctx.world.where("parcelas", (p) => selecoes.has(p.selecao_id));
  const hoje = isoDate(ctx.world.now());
  const abertas = parcelas.filter((p) => !flag(p.paga));
  const atrasadas = abertas.filter((p) => p.vencimento < hoje);
  const { tenant_id: _t, ...dados } = formando;
  return {
    success: true,
    formando: dados,
    parcelas: {
      total: parcelas.length,
      pagas: parcelas.length - abertas.length,
      atrasadas: atrasadas.length,
      valor_atrasado: atrasadas.reduce((s, p) => s + p.valor, 0),
      proximo_vencimento: abertas.map((p) => p.vencimento).filter((v) => v >= hoje).sort()[0] ?? null,
    },
  };
}

function monthsLater(date, months) {
  const [y, m, d] = date.split("-").map(Number);
  const last = new Date(y, m - 1 + months + 1, 0).getDate();
  return isoDate(new Date(y, m - 1 + months, Math.min(d, last)));
}

function gerarParcelas(ctx) {
  const selecao = mineSelecao(ctx);
  const n = Number(field(ctx, "num_parcelas"));
  const total = Number(field(ctx, "valor_total"));
  const entrada = Number(ctx.body.valor_entrada ?? 0);
  // Without a first due date the plan starts one month from today.
  const primeira = ctx.body.data_primeira_parcela ? String(ctx.body.data_primeira_parcela) : monthsLater(isoDate(ctx.world.now()), 1);
  if (!Number.isInteger(n) || n < 1 || !(total > 0) || entrada < 0 || entrada >= total) fail(400, "Plano de parcelas inválido.");
  const cents = Math.round((total - entrada) * 100);
  for (let i = 0; i < n; i++) {
    // The first installment takes the cents that do not divide evenly.
    const share = Math.floor(cents / n) + (i === 0 ? cents % n : 0);
    ctx.world.add("parcelas", { selecao_id: selecao.id, numero: i + 1, valor: share / 100, vencimento: monthsLater(primeira, i) });
  }
  if (entrada > 0) {
    ctx.world.add("recebimentos", { selecao_id: selecao.id, valor: entrada, forma_pagamento: ctx.body.forma_pagamento, observacoes: "Entrada" });
  }
  selecao.forma_pagamento = ctx.body.forma_pagamento ?? selecao.forma_pagamento;
  return { parcelas_criadas: n };
}

const formandoOf = (agendamento, selecao) => selecao?.formando_id ?? agendamento?.formando_id ?? null;

const selecaoRoutes = [
  route("GET", `${E}/selecoes`, (ctx) => {
    const { query } = ctx;
    const status = query.get("status");
    const emProducao = query.get("em_producao");
    const semEntrega = query.get("sem_entrega");
    const comEntrega = new Set(ofTenant(ctx, "entregas").map((e) => String(e.SelecaoId)));
    return ofTenant(ctx, "selecoes")
      .filter((s) => !status || s.status === status)
      .filter((s) => emProducao === null || flag(s.em_producao) === flag(emProducao))
      .filter((s) => semEntrega !== "1" || !comEntrega.has(String(s.id)))
      .sort((a, b) => b.id - a.id)
      .map((s) => selecaoView(ctx.world, s));
  }),
  route("GET", `${E}/selecoes-esteira`, (ctx) => {
    const search = ctx.query.get("search") ?? "";
    const list = ofTenant(ctx, "selecoes")
      .filter((s) => s.status === "Concluida")
      .map((s) => selecaoView(ctx.world, s))
      .filter((s) => !search || matches(search, s.formando_nome, s.turma_nome, s.servico_nome))
      .sort((a, b) => b.id - a.id);
    const page = paginate(list, intQuery(ctx.query, "page", 1), intQuery(ctx.query, "page_size", 24));
    return { items: page.items, total: page.total, total_pages: page.totalPages };
  }),
  route("GET", `${E}/selecoes/:id`, (ctx) => selecaoView(ctx.world, mineSelecao(ctx), { withFotos: true })),
  route("GET", `${E}/selecoes/:id/fotos`, (ctx) => fotosOf(ctx.world, mineSelecao(ctx).id).map(fotoView)),
  route("POST", `${E}/selecoes`, (ctx) => {
    const { body, world } = ctx;
    const agendamento = body.agendamento_id == null ? null : mine(ctx, "agendamentos", body.agendamento_id, "Agendamento não encontrado.");
    if (agendamento?.selecao_id != null) fail(409, "Este agendamento já possui uma seleção.");
    const status = body.status ?? "Aguardando";
    if (!SELECAO_STATUSES.includes(status)) fail(400, "Status de seleção inválido.");
    const selecao = world.add("selecoes", {
      tenant_id: tenantOf(ctx),
      agendamento_id: agendamento?.id ?? null,
      formando_id: formandoOf(agendamento, null),
      servico_nome: agendamento?.servico_nome ?? "Ensaio de formatura",
      ...pick(body, ["fotografo_id", "vendedor_id", "data_limite", "observacoes", "qtd_fotos_inclusas"]),
      status,
    });
    if (agendamento) agendamento.selecao_id = selecao.id;
    return json(201, { Id: selecao.id, message: "Seleção criada." });
  }),
  route("PUT", `${E}/selecoes/:id`, (ctx) => {
    const selecao = mineSelecao(ctx);
    const patch = pick(ctx.body, ["status", "liberado_app", "data_limite", "fotografo_id", "vendedor_id", "qtd_fotos_inclusas", "observacoes"]);
    if (patch.status !== undefined && !SELECAO_STATUSES.includes(patch.status)) fail(400, "Status de seleção inválido.");
    if (patch.liberado_app !== undefined) patch.liberado_app = flag(patch.liberado_app);
    if (patch.status === "Concluida" && selecao.status !== "Concluida") patch.data_conclusao = ctx.world.now().toISOString();
    Object.assign(selecao, patch);
    return { success: true };
  }),
  route("DELETE", `${E}/selecoes/:id`, (ctx) => {
    removeSelecao(ctx.world, mineSelecao(ctx));
    return { success: true };
  }),
  route("DELETE", `${E}/selecoes/:id/fotos/:fotoId`, (ctx) => {
    const selecao = mineSelecao(ctx);
    const removed = ctx.world.remove("selecao_fotos", (f) => sameId(f.id, ctx.params.fotoId) && sameId(f.selecao_id, selecao.id));
    if (!removed) notFound("Foto não encontrada.");
    return { success: true };
  }),
  route("GET", `${E}/selecoes/:id/produtos`, (ctx) => {
    const selecao = mineSelecao(ctx);
    return ctx.world.where("selecao_produtos", (p) => sameId(p.selecao_id, selecao.id)).map(({ selecao_id: _s, ...p }) => p);
  }),
  route("GET", `${E}/selecoes/:id/produtos-disponiveis`, (ctx) => {
    mineSelecao(ctx);
    return ofTenant(ctx, "produtos").map(withoutTenant);
  }),
  route("POST", `${E}/selecoes/:id/produtos`, (ctx) => {
    const selecao = mineSelecao(ctx);
    const produto = mine(ctx, "produtos", field(ctx, "produto_id"), "Produto não encontrado.");
    const variacao = ctx.body.variacao_id == null ? null : produto.variacoes.find((v) => sameId(v.id, ctx.body.variacao_id));
    if (ctx.body.variacao_id != null && !variacao) notFound("Variação não encontrada.");
    const quantidade = Number(ctx.body.quantidade ?? 1);
    const preco = Number(ctx.body.preco_unitario ?? variacao?.preco ?? produto.preco ?? produto.preco_base);
    if (!Number.isInteger(quantidade) || quantidade < 1 || !(preco >= 0)) fail(400, "Quantidade ou preço inválido.");
    const item = ctx.world.add("selecao_produtos", {
      selecao_id: selecao.id,
      produto_id: produto.id,
      produto_nome: produto.nome,
      variacao_id: variacao?.id ?? null,
      variacao_nome: variacao?.nome ?? null,
      quantidade,
      preco_unitario: preco,
      observacoes: ctx.body.observacoes ?? null,
    });
    recomputeTotal(ctx.world, selecao);
    return json(201, { success: true, id: item.id });
  }),
  route("DELETE", `${E}/selecoes/:id/produtos/:itemId`, (ctx) => {
    const selecao = mineSelecao(ctx);
    if (!ctx.world.remove("selecao_produtos", (p) => sameId(p.id, ctx.params.itemId) && sameId(p.selecao_id, selecao.id))) {
      notFound("Produto não encontrado na seleção.");
    }
    recomputeTotal(ctx.world, selecao);
    return { success: true };
  }),
  route("GET", `${E}/selecoes/:id/pagamentos`, (ctx) => resumoPagamentos(ctx.world, mineSelecao(ctx))),
  route("POST", `${E}/selecoes/:id/pagamentos`, (ctx) => {
    const selecao = mineSelecao(ctx);
    const valor = Number(field(ctx, "valor"));
    if (!(valor > 0)) fail(400, "Valor inválido.");
    const pagamento = ctx.world.add("recebimentos", {
      selecao_id: selecao.id,
      valor,
      data_pagamento: field(ctx, "data_pagamento"),
      forma_pagamento: field(ctx, "forma_pagamento"),
      observacoes: ctx.body.observacoes ?? null,
    });
    return json(201, { success: true, id: pagamento.id });
  }),
  route("DELETE", `${E}/selecoes/:id/pagamentos/:pagamentoId`, (ctx) => {
    const selecao = mineSelecao(ctx);
    if (!ctx.world.remove("recebimentos", (r) => sameId(r.id, ctx.params.pagamentoId) && sameId(r.selecao_id, selecao.id))) {
      notFound("Pagamento não encontrado.");
    }
    return { success: true };
  }),
  route("POST", `${E}/selecoes/:id/gerar-parcelas`, gerarParcelas),
  route("POST", `${E}/selecoes/:id/fotos/:fotoId/preview-toga`, (ctx) => {
    const selecao = mineSelecao(ctx);
    const foto = fotosOf(ctx.world, selecao.id).find((f) => sameId(f.id, ctx.params.fotoId));
    if (!foto) notFound("Foto não encontrada.");
    const key = `togas/${selecao.id}/${foto.id}-${ctx.world.unique("")}.png`;
    ctx.world.togas.set(key, { selecao_id: selecao.id, foto_id: foto.id });
    return { preview_url: `${ctx.base}/uploads/${key}`, s3_key: key };
  }),
  route("POST", `${E}/selecoes/:id/confirmar-toga`, (ctx) => {
    const selecao = mineSelecao(ctx);
    const key = field(ctx, "s3_key");
    const toga = ctx.world.togas.get(key);
    if (!toga || toga.selecao_id !== selecao.id) fail(400, "Prévia de toga não encontrada.");
    const formando = selecao.formando_id == null ? null : ctx.world.get("formandos", selecao.formando_id);
    if (formando) formando.pc_foto_perfil_url = `/uploads/${key}`;
    ctx.world.togas.delete(key);
    return { success: true };
  }),
  route("POST", `${E}/selecoes/:id/descartar-toga`, (ctx) => {
    mineSelecao(ctx);
    ctx.world.togas.delete(field(ctx, "s3_key"));
    return { success: true };
  }),
];

const agendaRoutes = [
  route("GET", `${E}/agendamentos`, (ctx) => {
    const q = ctx.query;
    const inicio = q.get("data_inicio");
    const fim = q.get("data_fim");
    const fotografo = q.get("fotografo_id");
    const status = q.get("status");
    return ofTenant(ctx, "agendamentos")
      .filter((a) => (!inicio || a.data_agendamento >= inicio) && (!fim || a.data_agendamento <= fim))
      .filter((a) => !fotografo || sameId(a.fotografo_id, fotografo))
      .filter((a) => !status || a.status === status)
      .sort((a, b) => byText(a.data_agendamento + a.hora_inicio, b.data_agendamento + b.hora_inicio))
      .map((a) => agendamentoView(ctx.world, a));
  }),
  route("GET", `${E}/agendamentos/contagem-periodos`, contagem),
  route("PUT", `${E}/agendamentos/:id/status`, (ctx) => {
    const agendamento = mine(ctx, "agendamentos", ctx.params.id, "Agendamento não encontrado.");
    const status = field(ctx, "status");
    if (!AGENDAMENTO_STATUSES.includes(status)) fail(400, "Status de agendamento inválido.");
    agendamento.status = status;
    return { success: true };
  }),
  route("GET", `${E}/formandos/:id/resumo`, resumoFormando),
  route("GET", `${E}/fotografos`, (ctx) =>
    ofTenant(ctx, "fotografos").filter((f) => ctx.query.get("ativo") !== "1" || flag(f.ativo)).map(withoutTenant)),
  route("GET", `${E}/vendedores`, (ctx) =>
    ofTenant(ctx, "vendedores").filter((v) => ctx.query.get("ativo") !== "1" || flag(v.ativo)).map(withoutTenant)),
];

const ORDERS = {
  recentes: (a, b) => b.Id - a.Id,
  antigas: (a, b) => a.Id - b.Id,
  nome: (a, b) => byText(a.formando_nome, b.formando_nome),
};

/** The delivery of a selection, made when it has none yet. */
export function entregaDaSelecao(ctx, selecao, fields = {}) {
  return ctx.world.add("entregas", {
    tenant_id: tenantOf(ctx),
    SelecaoId: selecao?.id ?? null,
    formando_id: selecao?.formando_id ?? null,
    ...fields,
  });
}

const entregaRoutes = [
  route("GET", `${E}/entregas`, (ctx) => {
    const q = ctx.query;
    const status = q.get("status");
    const search = q.get("search");
    const selecaoId = q.get("selecao_id");
    const all = ofTenant(ctx, "entregas").map((e) => entregaView(ctx.world, e));
    const list = all
      .filter((e) => !status || e.Status === status)
      .filter((e) => !search || matches(search, e.formando_nome, e.turma_nome))
      .filter((e) => !selecaoId || sameId(e.SelecaoId, selecaoId))
      .sort(ORDERS[q.get("orderBy")] ?? ORDERS.recentes);
    const page = paginate(list, intQuery(q, "page", 1), intQuery(q, "pageSize", 100));
    const count = (s) => all.filter((e) => e.Status === s).length;
    return {
      ...page,
      metrics: { pendentes: count("Pendente"), disponiveis: count("Disponível"), entregues: count("Entregue"), expiradas: count("Expirada") },
    };
  }),
  route("GET", `${E}/entregas/:id`, (ctx) => entregaView(ctx.world, mineEntrega(ctx), { withFotos: true })),
  route("GET", `${E}/entregas/:id/fotos`, (ctx) => entregaView(ctx.world, mineEntrega(ctx), { withFotos: true }).fotos),
  route("POST", `${E}/entregas`, (ctx) => {
    const { body } = ctx;
    const selecao = body.selecao_id == null ? null : mineSelecao(ctx, body.selecao_id);
    const agendamento = body.agendamento_id == null ? null : mine(ctx, "agendamentos", body.agendamento_id, "Agendamento não encontrado.");
    const status = body.status ?? "Pendente";
    if (!ENTREGA_STATUSES.includes(status)) fail(400, "Status de entrega inválido.");
    const entrega = entregaDaSelecao(ctx, selecao, {
      agendamento_id: agendamento?.id ?? selecao?.agendamento_id ?? null,
      formando_id: formandoOf(agendamento, selecao),
      Status: status,
      ...(body.permite_download !== undefined ? { PermiteDownload: flag(body.permite_download) } : {}),
      ...(body.data_expiracao !== undefined ? { DataExpiracao: body.data_expiracao } : {}),
      observacoes: body.observacoes ?? null,
    });
    return json(201, { Id: entrega.Id, message: "Entrega criada." });
  }),
  route("PUT", `${E}/entregas/:id`, (ctx) => {
    const entrega = mineEntrega(ctx);
    if (ctx.body.status !== undefined) {
      if (!ENTREGA_STATUSES.includes(ctx.body.status)) fail(400, "Status de entrega inválido.");
      entrega.Status = ctx.body.status;
    }
    if (ctx.body.permite_download !== undefined) entrega.PermiteDownload = flag(ctx.body.permite_download);
    return { success: true };
  }),
  route("POST", `${E}/entregas/:id/notificar`, (ctx) => {
    mineEntrega(ctx).notificado_em = ctx.world.now().toISOString();
    return { success: true, message: "Formando notificado." };
  }),
];

function pedidoView(world, pedido) {
  const galeria = pedido.galeria_id == null ? null : world.get("galerias", pedido.galeria_id);
  return { ...withoutTenant(pedido), galeria_nome: galeria?.nome ?? null };
}

function pedidoFotos(world, pedido) {
  return world.where("pedido_fotos", (p) => sameId(p.pedido_id, pedido.id)).flatMap((p) => {
    const foto = world.get("galeria_fotos", p.galeria_foto_id);
    if (!foto) return [];
    return [{ ...foto, url_download: foto.url_original, is_extra: p.is_extra }];
  });
}

const pedidoRoutes = [
  route("GET", `${G}/selecao-pedidos`, (ctx) => {
    const q = ctx.query;
    const status = q.get("status");
    const galeria = q.get("galeria_id");
    const search = q.get("search");
    const pedidos = ofTenant(ctx, "pedidos")
      .filter((p) => !status || p.status === status)
      .filter((p) => !galeria || sameId(p.galeria_id, galeria))
      .filter((p) => !search || matches(search, p.formando_nome, p.formando_email, String(p.numero_pedido)))
      .sort((a, b) => b.id - a.id)
      .slice(0, intQuery(q, "limit", 50))
      .map((p) => pedidoView(ctx.world, p));
    return { pedidos };
  }),
  route("GET", `${G}/selecao-pedidos/:id`, (ctx) => {
    const pedido = mine(ctx, "pedidos", ctx.params.id, "Pedido não encontrado.");
    return { pedido: pedidoView(ctx.world, pedido), fotos: pedidoFotos(ctx.world, pedido) };
  }),
  route("PUT", `${G}/selecao-pedidos/:id/status`, (ctx) => {
    const pedido = mine(ctx, "pedidos", ctx.params.id, "Pedido não encontrado.");
    const status = field(ctx, "status");
    if (!PEDIDO_STATUSES.includes(status)) fail(400, "Status de pedido inválido.");
    pedido.status = status;
    return { success: true };
  }),
];

export const studioRoutes = [...selecaoRoutes, ...agendaRoutes, ...entregaRoutes, ...pedidoRoutes];
