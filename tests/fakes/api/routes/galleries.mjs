// Galleries: the gallery administration (galleries, their photos, duplicates, cover), the classes,
// plans and extras a gallery form offers, the storage status, and the facial side: statistics, the
// reading queue, failed readings, and the separation of photos by graduate with its links. The
// readings and the separation move one step on every status read, so a screen that polls sees them
// run and finish without any clock.

import { mine } from "./studio.mjs";
import { fail, field, flag, intQuery, json, notFound, paginate, pick, route, sameId } from "./common.mjs";

const A = "/api/galerias-admin";
const F = "/api/admin/galerias-facial";
const tenantOf = (ctx) => ctx.session.tenant.id;

/**
 * The galleries' state that has no collection of its own: classes with their graduates, plans and
 * extras, and per gallery the facial queue, failed readings and the separation.
 */
export function galleryState(world) {
  world.galleryState ??= { turmas: [], planos: [], extras: [], facial: new Map(), separacao: new Map() };
  return world.galleryState;
}

const facialOf = (world, galeriaId) => {
  const all = galleryState(world).facial;
  if (!all.has(String(galeriaId))) all.set(String(galeriaId), { queueSupported: true, fila: [], pendente: 0, desistiu: 0 });
  return all.get(String(galeriaId));
};

const sepOf = (world, galeriaId) => {
  const all = galleryState(world).separacao;
  if (!all.has(String(galeriaId))) {
    all.set(String(galeriaId), {
      status: "nao_iniciado", progresso: 0, preSelecao: false, massa: { restantes: 3, limite: 3 }, formandos: new Map(), links: [],
    });
  }
  return all.get(String(galeriaId));
};

const turmaOf = (world, galeria) => galleryState(world).turmas.find((t) => sameId(t.id, galeria.codigo_turma_id)) ?? null;

const mineGaleria = (ctx, id = ctx.params.id) => mine(ctx, "galerias", id, "Galeria não encontrada.");

const fotosOf = (world, galeriaId) => world.where("galeria_fotos", (f) => sameId(f.galeria_id, galeriaId));

// The API names stored pictures by absolute address; the fake keeps paths and answers them on the
// tier that was asked.
const abs = (ctx, url) => (typeof url === "string" && url.startsWith("/") ? `${ctx.base}${url}` : url ?? null);

export function fotoView(ctx, f) {
  return {
    id: f.id, galeria_id: f.galeria_id, nome_original: f.nome_original, nome_arquivo: f.nome_arquivo,
    url_thumbnail: abs(ctx, f.url_thumbnail), url_medium: abs(ctx, f.url_medium), url_original: abs(ctx, f.url_original),
    url_download: abs(ctx, f.url_original), tamanho_arquivo: f.tamanho_arquivo ?? f.tamanho_bytes ?? null,
    largura: f.largura ?? 1200, altura: f.altura ?? 800, formato: f.formato ?? "jpg", created_at: f.created_at ?? null,
    storage_provider: f.storage_provider ?? null, face_count: f.face_count ?? 0,
  };
}

function galeriaView(ctx, g) {
  const fotos = fotosOf(ctx.world, g.id);
  const turma = turmaOf(ctx.world, g);
  const capa = g.foto_capa_url ?? fotos[0]?.url_medium ?? null;
  const { tenant_id: _t, ...rest } = g;
  return {
    descricao: null, categoria: "fotos", tipo: "photoshoot", codigo_turma_id: null, is_publica: 1, reconhecimento_facial_ativo: 0,
    restricao_plano_ativa: 0, planos: [], restricao_extra_ativa: 0, extras: [], storage_provider_type: null, usuario_nome: "Demo Vamoli",
    ...rest,
    turma_nome: turma ? turma.nome : g.turma_nome ?? null,
    qtd_fotos: fotos.length,
    qtd_faces: fotos.reduce((n, f) => n + (f.face_count ?? 0), 0),
    foto_capa_url: abs(ctx, capa),
  };
}

const GALERIA_FIELDS = ["nome", "descricao", "tipo", "categoria", "codigo_turma_id", "is_publica", "reconhecimento_facial_ativo",
  "restricao_plano_ativa", "planos", "restricao_extra_ativa", "extras"];

function galeriaFields(ctx, creating) {
  const nome = String(field(ctx, "nome")).trim();
  if (!nome) fail(400, "O campo nome é obrigatório.");
  const fields = pick(ctx.body, GALERIA_FIELDS);
  if (!creating) delete fields.categoria;
  for (const key of ["is_publica", "reconhecimento_facial_ativo", "restricao_plano_ativa", "restricao_extra_ativa"]) {
    if (key in fields) fields[key] = flag(fields[key]);
  }
  return { ...fields, nome };
}

// "recent": newest first; the demo's photos have no dates, so ids break ties.
const recent = (a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")) || b.id - a.id;

function page(ctx, items, defaultLimit) {
  const p = intQuery(ctx.query, "page", 1);
  const limit = intQuery(ctx.query, "limit", defaultLimit);
  const { items: slice, total, totalPages } = paginate(items, p, limit);
  return { fotos: slice.map((f) => fotoView(ctx, f)), pagination: { page: p, totalPages, total, hasNext: p < totalPages } };
}

// ---- facial: the reading queue moves one step per status read ----

const isIndexed = (f) => f.face_indexed === true || (f.face_count ?? 0) > 0;

function indexPhoto(foto) {
  foto.face_indexed = true;
  // A stand-in for recognition: most photos have a few faces, every fifth none.
  foto.face_count = foto.id % 5 === 0 ? 0 : (foto.id % 3) + 1;
}

function advanceQueue(world, galeriaId) {
  const facial = facialOf(world, galeriaId);
  for (const item of facial.fila) {
    if (item.status === "processando") {
      const foto = world.get("galeria_fotos", item.fotoId);
      if (foto) indexPhoto(foto);
      item.status = "feito";
    } else if (item.status === "pendente") item.status = "processando";
  }
  facial.fila = facial.fila.filter((item) => item.status !== "feito");
}

function statistics(ctx) {
  const galeria = mineGaleria(ctx);
  const fotos = fotosOf(ctx.world, galeria.id);
  const indexadas = fotos.filter(isIndexed);
  const totalFaces = indexadas.reduce((n, f) => n + (f.face_count ?? 0), 0);
  const coverage = fotos.length ? Math.round((indexadas.length / fotos.length) * 100) : 0;
  return {
    statistics: {
      fotosIndexadas: indexadas.length, totalFaces, coverage: `${coverage}%`, totalFotos: fotos.length,
      mediaFacesPorFoto: indexadas.length ? (totalFaces / indexadas.length).toFixed(1) : "0",
    },
    photosSemFacial: fotos.filter((f) => !f.face_count)
      .map((f) => ({ fotoId: f.id, nomeArquivo: f.nome_original ?? f.nome_arquivo, urlThumbnail: abs(ctx, f.url_thumbnail) })),
  };
}

// ---- separation: pendente → processando (in steps) → concluido, one step per status read ----

function formandosOf(world, galeria) {
  return turmaOf(world, galeria)?.formandos ?? [];
}

function advanceSeparacao(world, galeria) {
  const sep = sepOf(world, galeria.id);
  const formandos = formandosOf(world, galeria);
  for (const f of formandos) {
    const st = sep.formandos.get(f.usuario_id);
    if (!st) continue;
    if (st.status === "pendente") st.status = "processando";
    else if (st.status === "processando") {
      st.status = "concluido";
      linkFacial(world, galeria, sep, f, formandos);
    }
  }
  const states = [...sep.formandos.values()].map((s) => s.status);
  const busy = states.filter((s) => s === "pendente" || s === "processando").length;
  if (sep.status === "pendente" || sep.status === "processando") {
    if (busy === 0) {
      sep.status = states.includes("erro") ? "erro" : "concluido";
      sep.progresso = 100;
    } else {
      sep.status = "processando";
      sep.progresso = Math.round(((states.length - busy) / Math.max(1, states.length)) * 100);
    }
  }
}

/** The facial links of one graduate: the photos with faces whose id falls to them. */
function linkFacial(world, galeria, sep, formando, formandos) {
  const n = formandos.filter((f) => f.tem_facial).length;
  const index = formandos.filter((f) => f.tem_facial).indexOf(formando);
  if (index < 0 || n === 0) return;
  sep.links = sep.links.filter((l) => !(l.usuario_id === formando.usuario_id && l.origem === "facial"));
  for (const foto of fotosOf(world, galeria.id)) {
    if ((foto.face_count ?? 0) > 0 && foto.id % n === index) sep.links.push({ usuario_id: formando.usuario_id, foto_id: foto.id, origem: "facial" });
  }
}

const linkedIds = (sep, usuarioId) => new Set(sep.links.filter((l) => sameId(l.usuario_id, usuarioId)).map((l) => l.foto_id));

function formandoState(sep, usuarioId) {
  if (!sep.formandos.has(usuarioId)) sep.formandos.set(usuarioId, { status: "nao_iniciado", restantes: 3, limite: 3 });
  return sep.formandos.get(usuarioId);
}

function startAll(world, galeria) {
  const sep = sepOf(world, galeria.id);
  const formandos = formandosOf(world, galeria);
  let pendentes = 0;
  for (const f of formandos) {
    const st = formandoState(sep, f.usuario_id);
    st.status = f.tem_facial ? "pendente" : "sem_facial";
    if (f.tem_facial) pendentes += 1;
  }
  sep.status = pendentes ? "pendente" : "concluido";
  sep.progresso = 0;
  return pendentes;
}

function findFormando(ctx, galeria, usuarioId) {
  const f = formandosOf(ctx.world, galeria).find((x) => sameId(x.usuario_id, usuarioId));
  if (!f) notFound("Formando não encontrado.");
  return f;
}

function separacaoStatus(ctx) {
  const galeria = mineGaleria(ctx);
  advanceSeparacao(ctx.world, galeria);
  const sep = sepOf(ctx.world, galeria.id);
  const formandos = formandosOf(ctx.world, galeria);
  const count = (s) => formandos.filter((f) => formandoState(sep, f.usuario_id).status === s).length;
  return {
    data: {
      separacao_status: sep.status, separacao_progresso: sep.progresso,
      formandos: {
        total: formandos.length, concluidos: count("concluido"), processando: count("processando"), pendentes: count("pendente"),
        erros: count("erro"), sem_facial: formandos.filter((f) => !f.tem_facial).length,
      },
    },
  };
}

function resumo(ctx) {
  const galeria = mineGaleria(ctx);
  const sep = sepOf(ctx.world, galeria.id);
  const linked = new Set(sep.links.map((l) => l.foto_id));
  return {
    pre_selecao_facial_ativada: sep.preSelecao,
    total_fotos_gerais: fotosOf(ctx.world, galeria.id).filter((f) => !linked.has(f.id) && !(f.face_count > 0)).length,
    formandos: formandosOf(ctx.world, galeria).map((f) => ({
      usuario_id: f.usuario_id, formando_id: f.formando_id, nome: f.nome, foto_facial_url: f.tem_facial ? abs(ctx, f.foto) : null,
      foto_perfil_url: abs(ctx, f.foto), separacao_status: f.tem_facial ? formandoState(sep, f.usuario_id).status : "sem_facial",
      total_fotos: linkedIds(sep, f.usuario_id).size,
    })),
  };
}

const galeriaOrder = (a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")) || b.id - a.id;

export const galleryRoutes = [
  route("GET", `${A}/galerias`, (ctx) => {
    const list = ctx.world.where("galerias", (g) => sameId(g.tenant_id, tenantOf(ctx))).sort(galeriaOrder);
    const { items, total, totalPages } = paginate(list, intQuery(ctx.query, "page", 1), intQuery(ctx.query, "limit", 20));
    return { galerias: items.map((g) => galeriaView(ctx, g)), pagination: { total, totalPages } };
  }),
  route("POST", `${A}/galerias`, (ctx) => {
    const g = ctx.world.add("galerias", { tenant_id: tenantOf(ctx), ...galeriaFields(ctx, true), created_at: ctx.world.now().toISOString() });
    return json(201, { success: true, galeria: galeriaView(ctx, g) });
  }),
  route("GET", `${A}/galerias/:id`, (ctx) => ({ galeria: galeriaView(ctx, mineGaleria(ctx)) })),
  route("PUT", `${A}/galerias/:id`, (ctx) => {
    const g = mineGaleria(ctx);
    Object.assign(g, galeriaFields(ctx, false));
    return { success: true, galeria: galeriaView(ctx, g) };
  }),
  route("DELETE", `${A}/galerias/:id`, (ctx) => {
    const g = mineGaleria(ctx);
    ctx.world.remove("galeria_fotos", (f) => sameId(f.galeria_id, g.id));
    ctx.world.remove("galerias", (x) => x === g);
    return { success: true };
  }),
  route("GET", `${A}/galerias/:id/fotos`, (ctx) => page(ctx, fotosOf(ctx.world, mineGaleria(ctx).id).sort(recent), 40)),
  route("DELETE", `${A}/galerias/:id/fotos`, (ctx) => {
    const g = mineGaleria(ctx);
    const deleted = ctx.world.remove("galeria_fotos", (f) => sameId(f.galeria_id, g.id));
    g.foto_capa_url = null;
    sepOf(ctx.world, g.id).links = [];
    return { success: true, deleted };
  }),
  route("GET", `${A}/galerias/:id/fotos-index`, (ctx) => ({
    fotos: fotosOf(ctx.world, mineGaleria(ctx).id).map((f) => ({
      id: f.id, nome_original: f.nome_original, nome_arquivo: f.nome_arquivo, storage_provider: f.storage_provider ?? null,
    })),
  })),
  route("GET", `${A}/galerias/:id/fotos-duplicadas`, (ctx) => {
    const groups = new Map();
    for (const f of fotosOf(ctx.world, mineGaleria(ctx).id).sort((a, b) => a.id - b.id)) {
      const chave = String(f.nome_original ?? f.nome_arquivo ?? "").toLowerCase();
      if (!groups.has(chave)) groups.set(chave, { chave, nome: f.nome_original ?? f.nome_arquivo, fotos: [] });
      groups.get(chave).fotos.push(fotoView(ctx, f));
    }
    return { grupos: [...groups.values()].filter((g) => g.fotos.length > 1) };
  }),
  route("PUT", `${A}/galerias/:id/foto-capa/:fotoId`, (ctx) => {
    const g = mineGaleria(ctx);
    const foto = ctx.world.get("galeria_fotos", ctx.params.fotoId);
    if (!foto || !sameId(foto.galeria_id, g.id)) notFound("Foto não encontrada.");
    g.foto_capa_url = foto.url_medium ?? foto.url_original;
    return { success: true };
  }),
  route("GET", `${A}/planos-disponiveis`, (ctx) => {
    const turma = ctx.query.get("codigo_turma_id");
    return { planos: galleryState(ctx.world).planos.filter((p) => !turma || sameId(p.turma_id, turma)).map(({ id, nome }) => ({ id, nome })) };
  }),
  route("GET", `${A}/extras-disponiveis`, (ctx) => {
    const turma = ctx.query.get("codigo_turma_id");
    return { extras: galleryState(ctx.world).extras.filter((p) => !turma || sameId(p.turma_id, turma)).map(({ id, nome }) => ({ id, nome })) };
  }),
  route("GET", "/api/membership/turmas", (ctx) => ({
    data: galleryState(ctx.world).turmas.map(({ id, nome, curso, codigo, anoGraduella }) => ({ id, nome, curso, codigo, anoGraduella })),
  })),
  route("GET", "/api/galleries/storage/status", () => ({
    activeProvider: "s3", configuration: { s3: { bucket: "vamoli-fotos", region: "sa-east-1", hasCloudFront: true } },
  })),

  route("GET", "/api/gallery-face/galleries/:id/statistics", statistics),
  route("GET", "/api/galleries/:id/faces-status", (ctx) => ({ total: fotosOf(ctx.world, mineGaleria(ctx).id).length })),
  route("GET", "/api/photos/facial-queue/status", (ctx) => {
    const galeria = mineGaleria(ctx, ctx.query.get("galeriaId"));
    advanceQueue(ctx.world, galeria.id);
    const fila = facialOf(ctx.world, galeria.id).fila;
    return { fila: { pendente: fila.filter((i) => i.status === "pendente").length, processando: fila.filter((i) => i.status === "processando").length } };
  }),
  route("POST", "/api/photos/facial-queue/enqueue", (ctx) => {
    const galeria = mineGaleria(ctx, field(ctx, "galeriaId"));
    const facial = facialOf(ctx.world, galeria.id);
    if (!facial.queueSupported) return { queueSupported: false };
    const waiting = new Set(facial.fila.map((i) => String(i.fotoId)));
    let enfileiradas = 0;
    for (const id of ctx.body.fotoIds ?? []) {
      const foto = ctx.world.get("galeria_fotos", id);
      if (!foto || !sameId(foto.galeria_id, galeria.id) || waiting.has(String(id)) || foto.face_count > 0) continue;
      facial.fila.push({ fotoId: foto.id, status: "pendente" });
      enfileiradas += 1;
    }
    return { queueSupported: true, enfileiradas, ...(enfileiradas ? {} : { message: "Nenhuma foto elegível para a fila de leitura facial" }) };
  }),
  route("GET", "/api/photos/face-index-failures", (ctx) => {
    const id = ctx.query.get("galeriaId");
    const facial = id ? facialOf(ctx.world, mineGaleria(ctx, id).id) : { pendente: 0, desistiu: 0 };
    return { totais: { pendente: facial.pendente, desistiu: facial.desistiu } };
  }),
  route("POST", "/api/photos/face-index-failures/retry", (ctx) => {
    const facial = facialOf(ctx.world, mineGaleria(ctx, field(ctx, "galeriaId")).id);
    const limite = Number(ctx.body.limite) || 50;
    const total = facial.pendente + (ctx.body.incluirDesistidas ? facial.desistiu : 0);
    if (ctx.body.incluirDesistidas) {
      facial.pendente += facial.desistiu;
      facial.desistiu = 0;
    }
    const relidas = Math.min(limite, facial.pendente);
    facial.pendente -= relidas;
    return { relidas, restantes: facial.pendente, total };
  }),

  route("GET", `${A}/galerias/:id/pre-selecao/validacao`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const turma = turmaOf(ctx.world, galeria);
    if (!turma) return { apto: false, motivo: "galeria_sem_turma", sem_facial: 0, total_formandos: 0 };
    const semFacial = turma.formandos.filter((f) => !f.tem_facial).length;
    return { apto: semFacial === 0, motivo: semFacial ? "formandos_sem_facial" : null, sem_facial: semFacial, total_formandos: turma.formandos.length };
  }),
  route("GET", `${A}/galerias/:id/pre-selecao/resumo`, resumo),
  route("PATCH", `${A}/galerias/:id/pre-selecao`, (ctx) => {
    sepOf(ctx.world, mineGaleria(ctx).id).preSelecao = ctx.body.ativar === true;
    return { success: true };
  }),
  route("GET", `${A}/galerias/:id/pre-selecao/gerais`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const linked = new Set(sepOf(ctx.world, galeria.id).links.map((l) => l.foto_id));
    return page(ctx, fotosOf(ctx.world, galeria.id).filter((f) => !linked.has(f.id) && !(f.face_count > 0)), 60);
  }),
  route("GET", `${A}/galerias/:id/pre-selecao/formando/:formandoId/fotos`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const formando = formandosOf(ctx.world, galeria).find((f) => sameId(f.formando_id, ctx.params.formandoId));
    if (!formando) notFound("Formando não encontrado.");
    const sep = sepOf(ctx.world, galeria.id);
    const ids = linkedIds(sep, formando.usuario_id);
    return {
      formando: {
        nome: formando.nome, foto_facial_url: formando.tem_facial ? abs(ctx, formando.foto) : null, foto_perfil_url: abs(ctx, formando.foto),
        separacao: { status: formandoState(sep, formando.usuario_id).status },
      },
      ...page(ctx, fotosOf(ctx.world, galeria.id).filter((f) => ids.has(f.id)), 40),
    };
  }),
  route("DELETE", `${A}/galerias/:id/pre-selecao/formando/:formandoId/fotos`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const formando = formandosOf(ctx.world, galeria).find((f) => sameId(f.formando_id, ctx.params.formandoId));
    if (!formando) notFound("Formando não encontrado.");
    const sep = sepOf(ctx.world, galeria.id);
    const ids = linkedIds(sep, formando.usuario_id);
    const deleted = ctx.world.remove("galeria_fotos", (f) => ids.has(f.id));
    sep.links = sep.links.filter((l) => !ids.has(l.foto_id));
    return { success: true, deleted };
  }),
  route("POST", `${A}/galerias/:id/pre-selecao/formando-usuario/:usuarioId/nova-leitura`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const formando = findFormando(ctx, galeria, ctx.params.usuarioId);
    const sep = sepOf(ctx.world, galeria.id);
    const st = formandoState(sep, formando.usuario_id);
    if (st.restantes <= 0) fail(429, `Limite de ${st.limite} leituras por dia atingido para este formando.`);
    st.restantes -= 1;
    st.status = "pendente";
    if (!["pendente", "processando"].includes(sep.status)) sep.status = "processando";
    return { success: true, leituras_restantes: st.restantes };
  }),
  route("GET", `${A}/galerias/:id/pre-selecao/formando-usuario/:usuarioId/vinculos`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const sep = sepOf(ctx.world, galeria.id);
    const links = sep.links.filter((l) => sameId(l.usuario_id, ctx.params.usuarioId));
    const origem = new Map(links.map((l) => [l.foto_id, l.origem]));
    const answer = page(ctx, fotosOf(ctx.world, galeria.id).filter((f) => origem.has(f.id)), 40);
    answer.fotos = answer.fotos.map((f) => ({ ...f, origem: origem.get(f.id) }));
    return answer;
  }),
  route("POST", `${A}/galerias/:id/pre-selecao/formando-usuario/:usuarioId/vinculos`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const formando = findFormando(ctx, galeria, ctx.params.usuarioId);
    const sep = sepOf(ctx.world, galeria.id);
    const remove = new Set((ctx.body.remove ?? []).map(String));
    const before = sep.links.length;
    sep.links = sep.links.filter((l) => !(l.usuario_id === formando.usuario_id && remove.has(String(l.foto_id))));
    const removidas = before - sep.links.length;
    const have = linkedIds(sep, formando.usuario_id);
    let adicionadas = 0;
    for (const id of ctx.body.add ?? []) {
      const foto = ctx.world.get("galeria_fotos", id);
      if (!foto || !sameId(foto.galeria_id, galeria.id) || have.has(foto.id)) continue;
      sep.links.push({ usuario_id: formando.usuario_id, foto_id: foto.id, origem: "manual" });
      adicionadas += 1;
    }
    return { success: true, adicionadas, removidas, total_vinculos: linkedIds(sep, formando.usuario_id).size };
  }),
  route("GET", `${A}/galerias/:id/pre-selecao/formando-usuario/:usuarioId/vinculaveis`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const have = linkedIds(sepOf(ctx.world, galeria.id), Number(ctx.params.usuarioId));
    const q = (ctx.query.get("q") ?? "").toLowerCase();
    const semFacial = ctx.query.get("semFacial") === "1";
    return page(ctx, fotosOf(ctx.world, galeria.id).filter((f) => !have.has(f.id) &&
      (!q || String(f.nome_original ?? f.nome_arquivo ?? "").toLowerCase().includes(q)) && (!semFacial || !(f.face_count > 0))), 40);
  }),

  route("GET", `${F}/:id/separacao/status`, separacaoStatus),
  route("POST", `${F}/:id/separacao/start`, (ctx) => ({ success: true, formandos_pendentes: startAll(ctx.world, mineGaleria(ctx)) })),
  route("POST", `${F}/:id/separacao/retry`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const sep = sepOf(ctx.world, galeria.id);
    for (const st of sep.formandos.values()) if (st.status === "erro") st.status = "pendente";
    sep.status = "pendente";
    return { success: true };
  }),
  route("POST", `${F}/:id/separacao/manual-assign`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const sep = sepOf(ctx.world, galeria.id);
    for (const usuarioId of ctx.body.formando_usuario_ids ?? []) {
      const formando = findFormando(ctx, galeria, usuarioId);
      const have = linkedIds(sep, formando.usuario_id);
      for (const id of ctx.body.foto_ids ?? []) {
        if (!have.has(Number(id))) sep.links.push({ usuario_id: formando.usuario_id, foto_id: Number(id), origem: "manual" });
      }
    }
    return { success: true };
  }),
  route("POST", `${F}/:id/separacao/nova-leitura-todos`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const sep = sepOf(ctx.world, galeria.id);
    if (sep.massa.restantes <= 0) fail(429, `Limite de ${sep.massa.limite} leituras em massa por dia atingido.`);
    sep.massa.restantes -= 1;
    return { success: true, reenfileirados: startAll(ctx.world, galeria), leituras_restantes: sep.massa.restantes };
  }),
  route("GET", `${F}/:id/separacao/formandos-progresso`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const sep = sepOf(ctx.world, galeria.id);
    return {
      data: formandosOf(ctx.world, galeria).map((f) => {
        const st = formandoState(sep, f.usuario_id);
        return { formando_usuario_id: f.usuario_id, leituras_restantes: st.restantes, leituras_limite: st.limite };
      }),
      leituras_massa: { ...sep.massa },
    };
  }),
  route("GET", `${F}/:id/formandos-turma`, (ctx) => {
    const galeria = mineGaleria(ctx);
    const sep = sepOf(ctx.world, galeria.id);
    return {
      data: formandosOf(ctx.world, galeria).map((f) => ({
        id: f.usuario_id, nome: f.nome, email: f.email, qtd_fotos_galeria: linkedIds(sep, f.usuario_id).size, tem_facial: f.tem_facial,
      })),
    };
  }),
];

/** Test knobs of one gallery's facial side (through the control port or a test's world). */
export function setFacial(world, galeriaId, knobs) {
  Object.assign(facialOf(world, galeriaId), knobs);
  return facialOf(world, galeriaId);
}
