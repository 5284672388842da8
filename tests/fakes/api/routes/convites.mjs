// Invitations: the classes and rows the invitation flow prints (from the selections' invitation
// photos, any selection photo, gallery photos linked to graduates, or the bare class list), the
// invitation templates with their art kept in object storage, the record of generated
// invitations and the approval sent to graduates. The pictures the seed names under
// "/uploads/convites/" (JPEG portraits, PNG arts with transparent windows) are made on demand and
// served, like the uploaded arts, from the CDN host. The control port's "offline" switch closes
// the connection of every invitation request, as a server that cannot be reached.

import { encodeJpeg } from "../jpeg.mjs";
import { hsl, hueOf } from "../png.mjs";
import { galleryState } from "./galleries.mjs";
import { fail, field, flag, json, notFound, raw, route, sameId } from "./common.mjs";
import zlib from "node:zlib";

const E = "/api/admin/estudio";
const OFFLINE_MATCH = `${E}/convite`;
const tenantOf = (ctx) => ctx.session.tenant.id;

/** The invitations' state: templates, generated records, approvals and gallery links. */
export function conviteState(world) {
  world.conviteState ??= { templates: [], gerados: [], aprovacoes: [], vinculos: [] };
  return world.conviteState;
}

/** Adds a template as the API stores it; answers it. */
export function addTemplate(world, fields) {
  const state = conviteState(world);
  const now = world.now().toISOString();
  const template = {
    id: world.nextId("convite_templates"), tenant_id: world.data.tenants[0]?.id ?? 1, nome: "Layout", descricao: "",
    codigo_turma_id: null, turma_nome: null, layout: null, arte_url: null, arte_s3_key: null, arte_largura: null,
    arte_altura: null, thumb_url: null, created_at: now, updated_at: now, ...fields,
  };
  state.templates.push(template);
  return template;
}

/**
 * A class of the invitation flow: its graduates, each with a concluded selection of three photos
 * whose first `convites` are marked for the invitation. graduates: [name, invitation name or
 * null, marked photos]; originals of `tamanhoFoto` "WxH" pixels when given. Answers the class.
 */
export function addConviteTurma(world, tenantId, { id, nome, codigo = null, curso = null, anoGraduella = null, formandos, tamanhoFoto = null }) {
  const state = galleryState(world);
  const turmaId = id ?? Math.max(0, ...state.turmas.map((t) => Number(t.id) || 0)) + 1;
  const stamp = world.now().toISOString();
  const added = formandos.map(([nome_completo, nome_convite = null, convites = 1], i) => {
    const formando = world.add("formandos", { tenant_id: tenantId, nome_completo, turma_nome: nome, codigo_turma_id: turmaId });
    const selecao = world.add("selecoes", {
      tenant_id: tenantId, formando_id: formando.id, status: "Concluida", liberado_app: 1, qtd_fotos_inclusas: 4, nome_convite,
      servico_nome: "Ensaio de formatura", data_conclusao: stamp,
    });
    for (let n = 1; n <= 3; n++) {
      const base = `/uploads/convites/fotos/${selecao.id}-${n}`;
      world.add("selecao_fotos", {
        selecao_id: selecao.id, nome_arquivo: `CONV_${String(i + 1).padStart(3, "0")}_${n}.jpg`, convite: n <= convites ? 1 : 0,
        selecionada: 1, url_original: tamanhoFoto ? `${base}@${tamanhoFoto}.jpg` : `${base}.jpg`, url_thumbnail: `${base}-mini.jpg`,
      });
    }
    return formando;
  });
  let usuario = 400 + state.turmas.reduce((n, t) => n + (t.formandos?.length ?? 0), 0);
  const turma = { id: turmaId, nome, curso, codigo, anoGraduella };
  state.turmas.push({
    ...turma,
    formandos: added.map((f) => ({
      usuario_id: ++usuario, formando_id: f.id, nome: f.nome_completo, email: f.email_pessoal, tem_facial: true, foto: `/uploads/avatars/formando-${f.id}.png`,
    })),
  });
  return turma;
}

// The invitations' pictures live on the CDN host, by absolute address (the page downloads them
// into its preview cache, and the download allow-list takes only such hosts).
const onCdn = (ctx, url) => (typeof url === "string" && url.startsWith("/") ? `${ctx.bases.midia ?? ctx.base}${url}` : url ?? null);

const turmas = (world) => galleryState(world).turmas;
const turmaById = (world, id) => turmas(world).find((t) => sameId(t.id, id)) ?? null;

function formandosDaTurma(ctx, turma) {
  return ctx.world.where("formandos", (f) => sameId(f.tenant_id, tenantOf(ctx)) && f.ativo !== 0 &&
    (f.codigo_turma_id !== undefined ? sameId(f.codigo_turma_id, turma.id) : f.turma_nome === turma.nome));
}

const selecoesDe = (ctx, formando) =>
  ctx.world.where("selecoes", (s) => sameId(s.tenant_id, tenantOf(ctx)) && sameId(s.formando_id, formando.id)).sort((a, b) => a.id - b.id);

function baseRow(formando, turma, selecao) {
  return {
    formando_id: formando.id, formando_nome: formando.nome_completo, nome_convite: selecao?.nome_convite ?? null,
    formando_email: formando.email_pessoal ?? formando.email ?? null, turma_nome: turma.nome, turma_codigo: turma.codigo ?? null,
    selecao_id: selecao?.id ?? null,
  };
}

// Invitation photos come from the CDN; other photos keep the addresses they are stored under.
const fotoFields = (ctx, foto, origem) => {
  const url = (path) => (path?.startsWith("/uploads/convites/") ? onCdn(ctx, path) : path ?? null);
  return {
    foto_id: foto.id, nome_arquivo: foto.nome_original ?? foto.nome_arquivo ?? null, url_original: url(foto.url_original),
    url_thumbnail: url(foto.url_thumbnail), origem, convite: flag(foto.convite),
  };
};

/** The rows of a class for an origin: one per photo, or one per graduate for the class list. */
function rowsOf(ctx, turma, origem, galeriaId = null) {
  const rows = [];
  const { world } = ctx;
  for (const formando of formandosDaTurma(ctx, turma)) {
    const selecoes = selecoesDe(ctx, formando);
    if (origem === "turma") {
      rows.push({ ...baseRow(formando, turma, selecoes.at(-1)), foto_id: null, nome_arquivo: null, url_original: null, url_thumbnail: null, origem: null, convite: 0 });
      continue;
    }
    if (origem === "galeria") {
      const links = conviteState(world).vinculos.filter((v) => sameId(v.formando_id, formando.id));
      for (const link of links) {
        const foto = world.get("galeria_fotos", link.galeria_foto_id);
        const galeria = foto && world.get("galerias", foto.galeria_id);
        if (!galeria || !sameId(galeria.codigo_turma_id, turma.id) || (galeriaId !== null && !sameId(galeria.id, galeriaId))) continue;
        rows.push({ ...baseRow(formando, turma, selecoes.at(-1)), ...fotoFields(ctx, foto, "galeria"), convite: 0 });
      }
      continue;
    }
    for (const selecao of selecoes) {
      for (const foto of world.where("selecao_fotos", (f) => sameId(f.selecao_id, selecao.id))) {
        if (origem === "convite" && !flag(foto.convite)) continue;
        rows.push({ ...baseRow(formando, turma, selecao), ...fotoFields(ctx, foto, flag(foto.convite) ? "convite" : "selecao") });
      }
    }
  }
  return rows;
}

const ORIGENS = ["convite", "selecao", "galeria", "turma"];
const origemOf = (ctx) => {
  const origem = ctx.query.get("origem") ?? "convite";
  if (!ORIGENS.includes(origem)) fail(400, "Origem inválida.");
  return origem;
};

function mineTurma(ctx, id) {
  const turma = id === null ? null : turmaById(ctx.world, id);
  if (!turma) notFound("Turma não encontrada.");
  return turma;
}

const templatesOf = (ctx) => conviteState(ctx.world).templates.filter((t) => sameId(t.tenant_id, tenantOf(ctx)));

function mineTemplate(ctx) {
  const template = templatesOf(ctx).find((t) => sameId(t.id, ctx.params.id));
  if (!template) notFound("Template não encontrado.");
  return template;
}

const templateView = (ctx, { tenant_id: _t, ...template }) => ({ ...structuredClone(template), arte_url: onCdn(ctx, template.arte_url) });

const TEMPLATE_KEYS = ["nome", "descricao", "codigo_turma_id", "layout", "arte_url", "arte_s3_key", "arte_largura", "arte_altura", "thumb_url"];

function templateFields(ctx, body) {
  const out = {};
  for (const key of TEMPLATE_KEYS) if (Object.hasOwn(body, key)) out[key] = body[key];
  if (out.layout !== undefined && (typeof out.layout !== "object" || out.layout === null || Array.isArray(out.layout))) {
    fail(422, "O layout precisa ser um objeto.");
  }
  if (Object.hasOwn(out, "codigo_turma_id")) {
    out.turma_nome = out.codigo_turma_id == null ? null : mineTurma(ctx, out.codigo_turma_id).nome;
  }
  return out;
}

const MIME_EXT = { "image/png": "png", "image/jpeg": "jpg", "image/webp": "webp" };

/** The bytes of a base64 text, or null when it is not base64 (a "=" inside, a bad length…). */
function strictBase64(text) {
  if (typeof text !== "string" || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  return Buffer.from(text, "base64");
}

const isJpeg = (bytes) => bytes !== null && bytes.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;

function uploadArte(ctx) {
  const arquivo = field(ctx, "arquivo");
  const match = /^data:([\w/+.-]+);base64,(.*)$/s.exec(String(arquivo));
  const bytes = match ? strictBase64(match[2]) : null;
  if (!match || !MIME_EXT[match[1]] || !bytes || bytes.length === 0) fail(422, "Arquivo de arte inválido.");
  const safe = String(ctx.body.filename ?? "arte").normalize("NFD").replace(/[^A-Za-z0-9._-]+/g, "_").slice(0, 80) || "arte";
  const key = `convites/artes/${tenantOf(ctx)}/${ctx.world.unique("a")}-${safe}.${MIME_EXT[match[1]]}`;
  ctx.world.objects.set(key, { bytes, type: match[1] });
  return { url: onCdn(ctx, `/uploads/${key}`), s3_key: key };
}

function aprovacao(ctx) {
  const itens = field(ctx, "itens");
  if (!Array.isArray(itens) || itens.length === 0) fail(422, "Nenhum convite para aprovação.");
  const state = conviteState(ctx.world);
  const id = ctx.world.nextId("convite_aprovacoes");
  const falhas = [];
  const aceitos = [];
  for (const item of itens) {
    const formando = ctx.world.get("formandos", item?.formando_id);
    const bytes = strictBase64(item?.arquivo);
    if (!formando || !sameId(formando.tenant_id, tenantOf(ctx))) falhas.push({ formando_id: item?.formando_id ?? null, erro: "Formando não encontrado." });
    else if (!isJpeg(bytes)) falhas.push({ formando_id: item.formando_id, erro: "Imagem inválida." });
    else aceitos.push({ formando_id: item.formando_id, formando_nome: item.formando_nome ?? null, selecao_id: item.selecao_id ?? null,
      nome_arquivo: item.nome_arquivo ?? null, tamanho_bytes: bytes.length, mime_type: item.mime_type ?? null });
  }
  const notificados = ctx.body.notificar_push ? aceitos.length : 0;
  state.aprovacoes.push({
    id, tenant_id: tenantOf(ctx), codigo_turma_id: ctx.body.codigo_turma_id ?? null, template_id: ctx.body.template_id ?? null,
    titulo: ctx.body.titulo ?? null, instrucoes: ctx.body.instrucoes ?? null, data_limite: ctx.body.data_limite ?? null,
    notificar_push: Boolean(ctx.body.notificar_push), itens: aceitos, falhas,
  });
  return json(201, { aprovacao_id: id, enviados: aceitos.length, notificados, falhas });
}

/** The pictures of the invitation seed, made from their paths and kept. */
function conviteMedia(ctx) {
  const path = `/uploads/convites/${ctx.params.rest}`;
  const stored = ctx.world.objects.get(`convites/${ctx.params.rest}`);
  if (stored) return raw(200, stored.bytes, stored.type);
  let picture = ctx.world.pictures.get(path);
  if (!picture) {
    const foto = /^fotos\/([^@/]+?)(?:@(\d{2,5})x(\d{2,5}))?(-mini)?\.jpg$/.exec(ctx.params.rest);
    if (foto) {
      // "@WxH" asks for an original of that size (the benchmarks' large originals).
      const [w, h] = foto[4] ? [240, 320] : foto[2] ? [Number(foto[2]), Number(foto[3])] : [600, 800];
      if (w > 12000 || h > 12000) return raw(404, "not found", "text/plain");
      picture = { bytes: portraitJpeg(`/uploads/convites/fotos/${foto[1]}.jpg`, w, h), type: "image/jpeg" };
    } else if (/^artes\/.+\.png$/.test(ctx.params.rest)) {
      picture = { bytes: artePng(path, 1000, 1500), type: "image/png" };
    } else {
      return raw(404, "not found", "text/plain");
    }
    ctx.world.pictures.set(path, picture);
  }
  return raw(200, picture.bytes, picture.type);
}

export const conviteRoutes = [
  route("GET", "/uploads/convites/*", conviteMedia, { on: ["api", "dashboard", "midia"], auth: false }),

  route("GET", `${E}/convites/turmas`, (ctx) => {
    const origem = origemOf(ctx);
    const templates = templatesOf(ctx);
    return turmas(ctx.world).flatMap((turma) => {
      const formandos = formandosDaTurma(ctx, turma);
      const rows = rowsOf(ctx, turma, origem);
      if (formandos.length === 0 || (origem !== "turma" && rows.length === 0)) return [];
      const comFoto = rows.filter((r) => r.foto_id !== null);
      const selecoes = formandos.flatMap((f) => selecoesDe(ctx, f));
      const template = templates.filter((t) => sameId(t.codigo_turma_id, turma.id)).sort((a, b) => b.id - a.id)[0];
      return [{
        codigo_turma_id: turma.id, turma_nome: turma.nome, turma_codigo: turma.codigo ?? null, template_id: template?.id ?? null,
        qtd_formandos: formandos.length, qtd_selecoes: selecoes.length, qtd_fotos: comFoto.length,
        qtd_fotos_convite: comFoto.filter((r) => r.convite === 1).length,
        qtd_formandos_com_foto: new Set(comFoto.map((r) => r.formando_id)).size,
      }];
    });
  }),
  route("GET", `${E}/convites/galerias`, (ctx) => {
    const turma = mineTurma(ctx, ctx.query.get("codigo_turma_id"));
    const links = conviteState(ctx.world).vinculos;
    return ctx.world.where("galerias", (g) => sameId(g.tenant_id, tenantOf(ctx)) && sameId(g.codigo_turma_id, turma.id)).map((g) => ({
      galeria_id: g.id, galeria_nome: g.nome ?? null,
      qtd_fotos_vinculadas: links.filter((l) => sameId(ctx.world.get("galeria_fotos", l.galeria_foto_id)?.galeria_id, g.id)).length,
    }));
  }),
  route("GET", `${E}/convites`, (ctx) => {
    const turma = mineTurma(ctx, ctx.query.get("codigo_turma_id"));
    const rows = rowsOf(ctx, turma, origemOf(ctx), ctx.query.get("galeria_id"));
    if (!flag(ctx.query.get("por_formando"))) return rows;
    const seen = new Set();
    return rows.filter((r) => !seen.has(r.formando_id) && seen.add(r.formando_id));
  }),
  route("POST", `${E}/convites/gerados`, (ctx) => {
    const itens = field(ctx, "itens");
    if (!Array.isArray(itens)) fail(422, "Itens inválidos.");
    const at = ctx.world.now().toISOString();
    conviteState(ctx.world).gerados.push(...itens.map((item) => ({ ...item, tenant_id: tenantOf(ctx), created_at: at })));
    return json(201, { registrados: itens.length });
  }),
  route("POST", `${E}/convites/aprovacao`, aprovacao),

  route("GET", `${E}/convite-templates`, (ctx) => {
    const turmaId = ctx.query.get("codigo_turma_id");
    const globais = ctx.query.get("incluir_globais") !== "0";
    return templatesOf(ctx)
      .filter((t) => turmaId === null || sameId(t.codigo_turma_id, turmaId) || (globais && t.codigo_turma_id == null))
      .sort((a, b) => String(b.updated_at).localeCompare(String(a.updated_at)) || b.id - a.id)
      .map((t) => templateView(ctx, t));
  }),
  route("POST", `${E}/convite-templates/arte`, uploadArte),
  route("POST", `${E}/convite-templates`, (ctx) => {
    field(ctx, "nome");
    const template = addTemplate(ctx.world, { tenant_id: tenantOf(ctx), ...templateFields(ctx, ctx.body) });
    return json(201, { id: template.id, message: "Template criado." });
  }),
  route("PUT", `${E}/convite-templates/:id`, (ctx) => {
    const template = mineTemplate(ctx);
    if (Object.hasOwn(ctx.body, "nome")) field(ctx, "nome");
    Object.assign(template, templateFields(ctx, ctx.body), { updated_at: ctx.world.now().toISOString() });
    return { id: template.id, message: "Template atualizado." };
  }),
  route("DELETE", `${E}/convite-templates/:id`, (ctx) => {
    const template = mineTemplate(ctx);
    const state = conviteState(ctx.world);
    state.templates = state.templates.filter((t) => t !== template);
    return { success: true };
  }),
];

/**
 * The control port's switch: {offline: true} makes every invitation request fail as a connection
 * closed by the server (a persistent fault, so clearing the faults also ends it); {turma: {...}}
 * adds a class as addConviteTurma does (with {quantidade: N} for N numbered graduates), for
 * benchmarks. Answers the switch's state and the class added.
 */
export function conviteSwitch(api, body) {
  let turma;
  if (body?.turma) {
    const given = body.turma;
    const formandos = given.formandos ?? Array.from({ length: Number(given.quantidade) || 0 }, (_, i) => [`Formando ${i + 1} da Silva`, null, 1]);
    turma = addConviteTurma(api.world, api.world.data.tenants[0]?.id ?? 1, { ...given, formandos });
  }
  const isOffline = (f) => f.action === "close" && f.match === OFFLINE_MATCH && f.persist;
  if (body?.offline === true && !api.faults.some(isOffline)) api.addFaults({ action: "close", match: OFFLINE_MATCH, persist: true });
  if (body?.offline === false) {
    const kept = api.faults.filter((f) => !isOffline(f));
    api.clearFaults();
    if (kept.length) api.addFaults(kept);
  }
  return { offline: api.faults.some(isOffline), ...(turma ? { turma } : {}) };
}

// Pictures --------------------------------------------------------------------------------------

/** A graduate's portrait: backdrop, gown, face and hair, coloured after the path. */
export function portraitJpeg(seed, width, height) {
  const hue = hueOf(seed);
  const skin = hsl(20 + (hue % 20), 0.45, 0.55 + (hue % 3) * 0.08);
  const hair = hsl(25, 0.4, 0.12 + (hue % 4) * 0.08);
  const gown = hsl((hue + 200) % 360, 0.35, 0.18);
  const inEllipse = (x, y, cx, cy, rx, ry) => ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1;
  return encodeJpeg(width, height, (px, py) => {
    const x = px / width;
    const y = py / height;
    if (inEllipse(x, y, 0.5, 1.08, 0.46, 0.36)) return gown;
    if (inEllipse(x, y, 0.5, 0.4, 0.19, 0.2)) return skin;
    if (inEllipse(x, y, 0.5, 0.33, 0.23, 0.22)) return hair;
    return hsl(hue, 0.35, 0.75 - 0.3 * y);
  }, { step: 4 });
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGBA PNG; colourAt(x, y) answers [r, g, b, a]. */
export function rgbaPng(width, height, colourAt) {
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 4 + 1);
    for (let x = 0; x < width; x++) rows.set(colourAt(x, y), row + 1 + x * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;  // truecolour with alpha
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header), pngChunk("IDAT", zlib.deflateSync(rows)), pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/**
 * The windows of the seeded class art, as fractions of its size: a tall rounded window for the
 * portrait and a round one under it.
 */
export const ARTE_JANELAS = {
  retrato: { x: 0.1, y: 0.08, largura: 0.8, altura: 0.5, raio: 0.04 },
  medalhao: { cx: 0.5, cy: 0.7, r: 0.11 },
};

/** The class art: a cream card with a gold frame and two transparent windows. */
export function artePng(seed, width, height) {
  const { retrato: w, medalhao: m } = ARTE_JANELAS;
  const accent = hsl(hueOf(seed), 0.5, 0.35);
  const inRetrato = (x, y) => {
    const rx = w.raio * width;
    const left = w.x * width, right = (w.x + w.largura) * width, top = w.y * height, bottom = (w.y + w.altura) * height;
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const cx = Math.min(Math.max(x, left + rx), right - rx);
    const cy = Math.min(Math.max(y, top + rx), bottom - rx);
    return (x - cx) ** 2 + (y - cy) ** 2 <= rx * rx;
  };
  const inMedalhao = (x, y) => (x - m.cx * width) ** 2 + (y - m.cy * height) ** 2 <= (m.r * width) ** 2;
  const border = Math.round(width * 0.03);
  return rgbaPng(width, height, (x, y) => {
    if (inRetrato(x, y) || inMedalhao(x, y)) return [0, 0, 0, 0];
    const edge = Math.min(x, y, width - 1 - x, height - 1 - y);
    if (edge < border) return [201, 162, 39, 255];
    if (edge < border + 6) return [...accent, 255];
    return [247, 241, 227, 255];
  });
}
