// The photo editor's presets: each user's own ("usuario") and the company's ("tenant"), with the
// Lightroom import. Kept beside the world's collections, since no other route reads them.

import { fail, field, json, notFound, route, sameId } from "./common.mjs";

const BASE = "/api/galerias-admin/foto-presets";
const ESCOPOS = ["usuario", "tenant"];

/** The world's presets (made on first use): {id, tenant_id, user_id, nome, ajustes, escopo, origem}. */
export const presetsOf = (world) => (world.fotoPresets ??= { lastId: 0, list: [] });

export function addPreset(world, record) {
  const store = presetsOf(world);
  const preset = { id: ++store.lastId, origem: null, ...record };
  store.list.push(preset);
  return preset;
}

// Only the author edits a personal preset; company presets belong to whoever made them too.
const canEdit = (ctx, p) => sameId(p.user_id, ctx.session.user.id);

const view = (ctx, p) => ({
  id: p.id, nome: p.nome, ajustes: p.ajustes, escopo: p.escopo, origem: p.origem, pode_editar: canEdit(ctx, p),
});

const visible = (ctx) =>
  presetsOf(ctx.world).list.filter((p) => sameId(p.tenant_id, ctx.session.tenant.id) &&
    (p.escopo === "tenant" || sameId(p.user_id, ctx.session.user.id)));

function escopoOf(ctx) {
  const escopo = ctx.body.escopo ?? "usuario";
  if (!ESCOPOS.includes(escopo)) fail(400, "Escopo inválido.");
  return escopo;
}

const ajustesOf = (value) => {
  if (typeof value !== "object" || value === null || Array.isArray(value)) fail(400, "Ajustes inválidos.");
  return value;
};

export const fotoPresetRoutes = [
  route("GET", BASE, (ctx) => ({ presets: visible(ctx).map((p) => view(ctx, p)) })),
  route("POST", BASE, (ctx) => {
    const nome = String(field(ctx, "nome")).trim().slice(0, 80);
    if (!nome) fail(400, "O campo nome é obrigatório.");
    const preset = addPreset(ctx.world, {
      tenant_id: ctx.session.tenant.id, user_id: ctx.session.user.id, nome, escopo: escopoOf(ctx),
      ajustes: ajustesOf(field(ctx, "ajustes")),
    });
    return json(201, { preset: view(ctx, preset) });
  }),
  route("POST", `${BASE}/import-lightroom`, (ctx) => {
    const escopo = escopoOf(ctx);
    const list = ctx.body.presets;
    if (!Array.isArray(list) || list.length === 0) fail(400, "Nenhum preset enviado.");
    const made = list.map((item) => addPreset(ctx.world, {
      tenant_id: ctx.session.tenant.id, user_id: ctx.session.user.id, escopo, origem: "lightroom",
      nome: String(item?.nome ?? "").trim().slice(0, 80) || "Preset importado", ajustes: ajustesOf(item?.ajustes),
    }));
    return { presets: made.map((p) => view(ctx, p)), importados: made.length };
  }),
  route("DELETE", `${BASE}/:id`, (ctx) => {
    const preset = visible(ctx).find((p) => sameId(p.id, ctx.params.id));
    if (!preset) notFound("Predefinição não encontrada.");
    if (!canEdit(ctx, preset)) fail(403, "Você não pode remover esta predefinição.");
    const store = presetsOf(ctx.world);
    store.list = store.list.filter((p) => p !== preset);
    return { success: true };
  }),
];
