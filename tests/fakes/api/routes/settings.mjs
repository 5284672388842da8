// The settings window's routes: the company's storage use and the support reports, which are
// kept in the world (world.diagnosticos) for tests to read and answered with a protocol number.

import { json, route, sameId } from "./common.mjs";

const sumBytes = (records, field) => records.reduce((sum, r) => sum + (Number(r[field]) || 0), 0);

/** The storage use of a tenant, from its galleries, studio photos and videos. */
export function storageUsageOf(world, tenantId) {
  const override = world.storageUsage?.[String(tenantId)];
  if (override) return override;
  const galerias = new Set(world.where("galerias", (g) => sameId(g.tenant_id, tenantId)).map((g) => String(g.id)));
  const galeriaFotos = world.where("galeria_fotos", (f) => galerias.has(String(f.galeria_id)));
  const selecoes = new Set(world.where("selecoes", (s) => sameId(s.tenant_id, tenantId)).map((s) => String(s.id)));
  const selecaoFotos = world.where("selecao_fotos", (f) => selecoes.has(String(f.selecao_id)));
  const entregas = new Set(world.where("entregas", (e) => sameId(e.tenant_id, tenantId)).map((e) => String(e.Id)));
  const entregaFotos = world.where("entrega_fotos", (f) => entregas.has(String(f.entrega_id)));
  const videos = world.where("videos", (v) => sameId(v.tenant_id, tenantId));
  return {
    limit_bytes: null,
    categories: {
      galerias: { used_bytes: sumBytes(galeriaFotos, "tamanho_bytes"), items: galeriaFotos.length },
      estudio: {
        used_bytes: sumBytes(selecaoFotos, "tamanho_bytes") + sumBytes(entregaFotos, "TamanhoBytes"),
        items: selecaoFotos.length + entregaFotos.length,
      },
      videos: { used_bytes: videos.length * 180_000_000, items: videos.length },
    },
  };
}

export const settingsRoutes = [
  route("GET", "/api/storage-usage", ({ world, session }) => storageUsageOf(world, session.tenant.id)),
  route("POST", "/api/diagnosticos", ({ world, session, body }) => {
    world.diagnosticos ??= [];
    const protocolo = `DG-${String(world.nextId("diagnosticos")).padStart(6, "0")}`;
    world.diagnosticos.push({ protocolo, tenant_id: session.tenant.id, user_id: session.user.id, body });
    return json(201, { protocolo });
  }),
];
