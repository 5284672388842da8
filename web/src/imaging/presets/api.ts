// The business's photo presets, kept through the REST API per user ("usuario") or for the whole
// company ("tenant"). Errors are the request layer's ApiError, let through unchanged.

import type { RequestLayer } from "../../shell";
import { normalizeAdjustments, type Adjustments, type AdjustmentsInput } from "../engine";

export type PresetEscopo = "usuario" | "tenant";

export type ServerPreset = {
  id: number | string;
  nome: string;
  ajustes: AdjustmentsInput | null;
  escopo: PresetEscopo;
  origem?: string | null;
  pode_editar?: boolean | number | null;
};

export type EditorPreset = {
  id: number | string;
  name: string;
  adj: Adjustments;
  escopo: PresetEscopo;
  origem: string | null;
  canEdit: boolean;
  builtin: false;
};

const BASE = "/api/galerias-admin/foto-presets";

type Api = Pick<RequestLayer, "apiRequest">;

export const toEditorPreset = (p: ServerPreset): EditorPreset => ({
  id: p.id,
  name: p.nome,
  adj: normalizeAdjustments(p.ajustes),
  escopo: p.escopo,
  origem: p.origem ?? null,
  canEdit: Boolean(p.pode_editar),
  builtin: false,
});

export async function listFotoPresets(api: Api, signal?: AbortSignal): Promise<ServerPreset[]> {
  const answer = await api.apiRequest<{ presets?: ServerPreset[] | null }>(BASE, signal ? { signal } : {});
  return answer?.presets ?? [];
}

export async function saveFotoPreset(
  api: Api,
  preset: { nome: string; escopo: PresetEscopo; ajustes: Adjustments },
): Promise<ServerPreset> {
  const answer = await api.apiRequest<{ preset: ServerPreset }>(BASE, { method: "POST", body: preset });
  return answer.preset;
}

export async function deleteFotoPreset(api: Api, id: number | string): Promise<void> {
  await api.apiRequest(`${BASE}/${encodeURIComponent(String(id))}`, { method: "DELETE" });
}

export async function importLightroomPresets(
  api: Api,
  escopo: PresetEscopo,
  presets: { nome: string; ajustes: Adjustments }[],
): Promise<{ presets: ServerPreset[]; importados: number }> {
  const answer = await api.apiRequest<{ presets?: ServerPreset[] | null; importados?: number | null }>(
    `${BASE}/import-lightroom`,
    { method: "POST", body: { escopo, presets } },
  );
  return { presets: answer?.presets ?? [], importados: answer?.importados ?? 0 };
}
