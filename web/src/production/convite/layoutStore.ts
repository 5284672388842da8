// Invitation layouts, local first: every save lands on this computer, and the ones the server has
// not taken yet stay on a pending list until a later sync sends them. The list of a class merges
// the server's templates with the local layouts it does not know; without a server the local
// layouts are used. The art image of a layout is kept apart, in IndexedDB (see artStore.ts); the
// layout JSON in local storage and on the server is the same as without it.

import { conviteLayoutsKey } from "../../lib/storageKeys";
import type { ConviteApi } from "./api";
import type { ArteStore } from "./artStore";
import { clampPagina, newConviteId, normalizeLayout } from "./layout";
import type { ConviteLayout, ConviteTemplate, ConviteTemplateBody } from "./types";
import { messageOf } from "./errors";

export const SYNC_FAILED = "Falha ao sincronizar com o servidor.";
export const INVALID_LAYOUT_FILE = "Arquivo de layout inválido.";

type Stored = { version: 1; layouts: Record<string, ConviteLayout>; pendentes: string[] };

export type LayoutStoreDeps = {
  storage: Storage | undefined;
  api: Pick<ConviteApi, "listConviteTemplates" | "createConviteTemplate" | "updateConviteTemplate" | "deleteConviteTemplate" | "uploadConviteArte">;
  /** Where art images live; null keeps them inside the layouts in local storage. */
  artes: ArteStore | null;
  warn?: (...args: unknown[]) => void;
};

export type LayoutList = { layouts: ConviteLayout[]; offline: boolean };
export type SyncResult = { sincronizado: boolean; layout: ConviteLayout; erro: string | null };

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const withoutArt = (layout: ConviteLayout): ConviteLayout => ({ ...layout, arte: { ...layout.arte, dataUrl: null } });

/** The template body of a save: the layout as JSON without its local art copy. */
export function templateBodyOf(layout: ConviteLayout): ConviteTemplateBody {
  const { dataUrl: _local, ...arte } = layout.arte;
  return {
    nome: layout.nome,
    descricao: layout.descricao,
    codigo_turma_id: layout.codigoTurmaId,
    layout: { ...layout, arte } as ConviteLayout,
    arte_url: layout.arte.url,
    arte_s3_key: layout.arte.s3Key,
    arte_largura: layout.arte.largura,
    arte_altura: layout.arte.altura,
    thumb_url: null,
  };
}

/** A server template as a layout: its JSON normalised, then its own columns where they are set. */
export function layoutOfTemplate(t: ConviteTemplate): ConviteLayout {
  const turma = t.codigo_turma_id != null ? { id: t.codigo_turma_id, nome: t.turma_nome } : null;
  const layout = normalizeLayout(t.layout, turma);
  return {
    ...layout,
    serverId: t.id,
    nome: t.nome || layout.nome,
    descricao: t.descricao ?? layout.descricao,
    codigoTurmaId: t.codigo_turma_id ?? null,
    turmaNome: t.turma_nome ?? null,
    arte: {
      ...layout.arte,
      url: t.arte_url || layout.arte.url,
      s3Key: t.arte_s3_key || layout.arte.s3Key,
      largura: t.arte_largura ?? layout.arte.largura,
      altura: t.arte_altura ?? layout.arte.altura,
    },
    atualizadoEm: t.updated_at || t.created_at || layout.atualizadoEm,
  };
}

const belongsTo = (layout: ConviteLayout, turmaId: number | null) =>
  turmaId === null || layout.codigoTurmaId === null || layout.codigoTurmaId === turmaId;

export function exportLayoutJson(layout: ConviteLayout): string {
  return JSON.stringify({ ...layout, serverId: null }, null, 2);
}

/**
 * A layout from a file. It gets an id of its own, so that importing a layout exported from this
 * computer makes a copy instead of replacing the original on the next save; page size and dpi are
 * brought within print bounds, as a foreign file could ask for a canvas no machine can hold.
 */
export function importLayoutJson(text: string): ConviteLayout {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(INVALID_LAYOUT_FILE);
  }
  if (!isObj(value)) throw new Error(INVALID_LAYOUT_FILE);
  const layout = normalizeLayout(value, null);
  return { ...layout, id: newConviteId("tpl"), serverId: null, pagina: clampPagina(layout.pagina), atualizadoEm: new Date().toISOString() };
}

export function createLayoutStore({ storage, api, artes, warn = (...args) => console.warn(...args) }: LayoutStoreDeps) {
  const read = (tenantId: string): Stored => {
    try {
      const value: unknown = JSON.parse(storage?.getItem(conviteLayoutsKey(tenantId)) ?? "null");
      if (!isObj(value) || value.version !== 1 || !isObj(value.layouts)) return { version: 1, layouts: {}, pendentes: [] };
      const layouts: Record<string, ConviteLayout> = {};
      for (const [id, layout] of Object.entries(value.layouts)) if (isObj(layout)) layouts[id] = normalizeLayout(layout, null);
      const pendentes = Array.isArray(value.pendentes) ? value.pendentes.filter((p): p is string => typeof p === "string" && p in layouts) : [];
      return { version: 1, layouts, pendentes };
    } catch {
      return { version: 1, layouts: {}, pendentes: [] };
    }
  };

  // A full quota: try again without the art images (they reload from the server URL); then give up.
  const write = (tenantId: string, stored: Stored) => {
    const key = conviteLayoutsKey(tenantId);
    try {
      storage?.setItem(key, JSON.stringify(stored));
    } catch {
      try {
        const layouts = Object.fromEntries(Object.entries(stored.layouts).map(([id, l]) => [id, withoutArt(l)]));
        storage?.setItem(key, JSON.stringify({ ...stored, layouts }));
      } catch {
        warn("[convite] não foi possível guardar os layouts localmente");
      }
    }
  };

  /** The layout with its art image back from IndexedDB. */
  const hydrate = async (tenantId: string, layout: ConviteLayout): Promise<ConviteLayout> => {
    if (layout.arte.dataUrl || !artes) return layout;
    const dataUrl = await artes.get(tenantId, layout.id).catch(() => null);
    return dataUrl ? { ...layout, arte: { ...layout.arte, dataUrl } } : layout;
  };

  /** What goes into local storage: the art leaves the JSON once IndexedDB holds it. */
  const keepArt = async (tenantId: string, layout: ConviteLayout): Promise<ConviteLayout> => {
    if (!artes) return layout;
    try {
      if (layout.arte.dataUrl) await artes.put(tenantId, layout.id, layout.arte.dataUrl);
      else await artes.delete(tenantId, layout.id);
      return withoutArt(layout);
    } catch {
      return layout;
    }
  };

  async function saveLayout(tenantId: string, layout: ConviteLayout, pending: boolean): Promise<ConviteLayout> {
    const saved = { ...layout, atualizadoEm: new Date().toISOString() };
    const local = await keepArt(tenantId, saved);
    const stored = read(tenantId);
    stored.layouts[saved.id] = local;
    stored.pendentes = stored.pendentes.filter((id) => id !== saved.id);
    if (pending) stored.pendentes.push(saved.id);
    write(tenantId, stored);
    return saved;
  }

  /**
   * Keeps an opened layout on this computer as it is (the flow's later steps read it from here),
   * leaving its place on the pending list and its time unchanged.
   */
  async function rememberLayout(tenantId: string, layout: ConviteLayout): Promise<void> {
    const local = await keepArt(tenantId, layout);
    const stored = read(tenantId);
    stored.layouts[layout.id] = local;
    write(tenantId, stored);
  }

  async function getLocalLayout(tenantId: string, id: string): Promise<ConviteLayout | null> {
    const layout = read(tenantId).layouts[id];
    return layout ? hydrate(tenantId, layout) : null;
  }

  async function listLayouts(tenantId: string, turmaId: number | null): Promise<LayoutList> {
    const stored = read(tenantId);
    const locals = Object.values(stored.layouts);
    const pending = new Set(stored.pendentes);
    try {
      const templates = await api.listConviteTemplates(turmaId !== null ? { codigoTurmaId: turmaId } : {});
      const serverIds = new Set(templates.map((t) => t.id));
      const fromServer = await Promise.all(
        templates.map(async (t) => {
          const local = locals.find((l) => l.serverId === t.id);
          if (!local) return layoutOfTemplate(t);
          // A save of this computer that the server has not taken yet is the newer of the two.
          if (pending.has(local.id)) return hydrate(tenantId, local);
          const fromTemplate = layoutOfTemplate(t);
          const art = (await hydrate(tenantId, local)).arte.dataUrl;
          return art ? { ...fromTemplate, arte: { ...fromTemplate.arte, dataUrl: art } } : fromTemplate;
        }),
      );
      const extra = locals.filter((l) => (l.serverId === null || !serverIds.has(l.serverId)) && belongsTo(l, turmaId));
      return { layouts: [...fromServer, ...(await Promise.all(extra.map((l) => hydrate(tenantId, l))))], offline: false };
    } catch {
      warn("[convite] servidor indisponível, usando layouts locais");
      const mine = locals.filter((l) => belongsTo(l, turmaId));
      return { layouts: await Promise.all(mine.map((l) => hydrate(tenantId, l))), offline: true };
    }
  }

  async function syncLayout(tenantId: string, layout: ConviteLayout): Promise<SyncResult> {
    let current = await saveLayout(tenantId, layout, true);
    try {
      if (current.arte.dataUrl && !current.arte.url) {
        const up = await api.uploadConviteArte({
          arquivo: current.arte.dataUrl, filename: current.nome || "arte", largura: current.arte.largura, altura: current.arte.altura,
        });
        current = await saveLayout(tenantId, { ...current, arte: { ...current.arte, url: up.url, s3Key: up.s3_key } }, true);
      }
      const body = templateBodyOf(current);
      if (current.serverId !== null) await api.updateConviteTemplate(current.serverId, body);
      else current = { ...current, serverId: await api.createConviteTemplate(body) };
      current = await saveLayout(tenantId, current, false);
      return { sincronizado: true, layout: current, erro: null };
    } catch (error) {
      return { sincronizado: false, layout: current, erro: messageOf(error) || SYNC_FAILED };
    }
  }

  async function syncPendingLayouts(tenantId: string): Promise<{ enviados: number; falhas: number }> {
    let enviados = 0;
    let falhas = 0;
    for (const id of read(tenantId).pendentes) {
      const layout = await getLocalLayout(tenantId, id);
      if (!layout) continue;
      if ((await syncLayout(tenantId, layout)).sincronizado) enviados++;
      else falhas++;
    }
    return { enviados, falhas };
  }

  async function deleteLayout(tenantId: string, layout: ConviteLayout): Promise<void> {
    if (layout.serverId !== null) {
      await api.deleteConviteTemplate(layout.serverId).catch((error: unknown) => warn("[convite] falha ao excluir o layout no servidor", error));
    }
    const stored = read(tenantId);
    const gone = Object.values(stored.layouts)
      .filter((l) => l.id === layout.id || (layout.serverId !== null && l.serverId === layout.serverId))
      .map((l) => l.id);
    for (const id of gone) delete stored.layouts[id];
    stored.pendentes = stored.pendentes.filter((id) => !gone.includes(id));
    write(tenantId, stored);
    if (artes) await Promise.all([...new Set([...gone, layout.id])].map((id) => artes.delete(tenantId, id).catch(() => {})));
  }

  return { listLayouts, saveLayout, rememberLayout, syncLayout, syncPendingLayouts, deleteLayout, getLocalLayout, exportLayoutJson, importLayoutJson };
}

export type LayoutStore = ReturnType<typeof createLayoutStore>;
