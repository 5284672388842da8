// The invitation and template calls of the studio administration API. Errors are the request
// layer's (ApiError with the server's message); nothing here retries or caches.

import type { RequestLayer } from "../../shell";
import { absoluteUrlOn } from "../../studio";
import type {
  ConviteGaleria,
  ConviteOrigem,
  ConviteRow,
  ConviteTemplate,
  ConviteTemplateBody,
  ConviteTurma,
} from "./types";

const E = "/api/admin/estudio";

export type Req = { signal?: AbortSignal };

export type ConviteApiDeps = Pick<RequestLayer, "apiRequest"> & {
  /** The business's main API host; relative photo paths are resolved against it. */
  apiHost: string;
};

type QueryValue = string | number | null | undefined;
function withQuery(path: string, pairs: Array<[string, QueryValue]>): string {
  const params = new URLSearchParams();
  for (const [key, value] of pairs) if (value !== undefined && value !== null) params.append(key, String(value));
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

// Lists arrive as bare arrays; tolerate the wrapped form some endpoints of this API use.
function listOf<T>(answer: unknown): T[] {
  if (Array.isArray(answer)) return answer as T[];
  if (answer && typeof answer === "object") {
    for (const key of ["data", "items", "templates"]) {
      const inner = (answer as Record<string, unknown>)[key];
      if (Array.isArray(inner)) return inner as T[];
    }
  }
  return [];
}

export type ListConvitesOptions = { origem?: ConviteOrigem; galeriaId?: number | null; porFormando?: boolean };
export type ListTemplatesOptions = { codigoTurmaId?: number | null; incluirGlobais?: boolean };
export type ArteUpload = { arquivo: string; filename: string; largura: number; altura: number };

export type GeradoRecord = {
  template_id: number | null;
  codigo_turma_id: number | null;
  selecao_id?: number | null;
  selecao_foto_id?: number | null;
  formando_id?: number | null;
  formando_nome?: string | null;
  destino: "pasta" | "pdf" | "galeria" | "entrega" | "aprovacao";
  arquivo: string;
};

export function createConviteApi({ apiRequest, apiHost }: ConviteApiDeps) {
  const abs = (url: string | null | undefined) => absoluteUrlOn(apiHost, url);
  const opts = (req: Req) => (req.signal ? { signal: req.signal } : {});
  const send = <T>(req: Req, method: string, path: string, body?: unknown) =>
    apiRequest<T>(path, { ...opts(req), method, ...(body !== undefined ? { body } : {}) });

  return {
    listConviteTurmas: async (origem: ConviteOrigem = "convite", req: Req = {}) =>
      listOf<ConviteTurma>(await apiRequest(withQuery(`${E}/convites/turmas`, [["origem", origem]]), opts(req))),

    listConviteGalerias: async (turmaId: number, req: Req = {}) =>
      listOf<ConviteGaleria>(await apiRequest(withQuery(`${E}/convites/galerias`, [["codigo_turma_id", turmaId]]), opts(req))),

    listConvites: async (turmaId: number, options: ListConvitesOptions = {}, req: Req = {}) => {
      const path = withQuery(`${E}/convites`, [
        ["codigo_turma_id", turmaId],
        ["origem", options.origem],
        ["galeria_id", options.galeriaId],
        ["por_formando", options.porFormando ? 1 : undefined],
      ]);
      return listOf<ConviteRow>(await apiRequest(path, opts(req))).map((row) => ({
        ...row, url_original: abs(row.url_original), url_thumbnail: abs(row.url_thumbnail),
      }));
    },

    listConviteTemplates: async (options: ListTemplatesOptions = {}, req: Req = {}) => {
      const path = withQuery(`${E}/convite-templates`, [
        ["codigo_turma_id", options.codigoTurmaId],
        ["incluir_globais", options.incluirGlobais === false ? 0 : undefined],
      ]);
      return listOf<ConviteTemplate>(await apiRequest(path, opts(req))).map((t) => ({ ...t, arte_url: abs(t.arte_url) }));
    },

    createConviteTemplate: async (body: ConviteTemplateBody, req: Req = {}) =>
      (await send<{ id: number }>(req, "POST", `${E}/convite-templates`, body)).id,

    updateConviteTemplate: async (id: number, body: ConviteTemplateBody, req: Req = {}) =>
      (await send<{ id?: number }>(req, "PUT", `${E}/convite-templates/${encodeURIComponent(String(id))}`, body))?.id ?? id,

    deleteConviteTemplate: async (id: number, req: Req = {}) => {
      await send(req, "DELETE", `${E}/convite-templates/${encodeURIComponent(String(id))}`);
    },

    uploadConviteArte: async (body: ArteUpload, req: Req = {}) => {
      const answer = await send<{ url: string; s3_key: string }>(req, "POST", `${E}/convite-templates/arte`, body);
      return { url: abs(answer.url) ?? answer.url, s3_key: answer.s3_key };
    },

    registerConvitesGerados: (itens: GeradoRecord[], req: Req = {}) => send<unknown>(req, "POST", `${E}/convites/gerados`, { itens }),

    sendConviteAprovacao: <T = unknown>(body: Record<string, unknown>, req: Req = {}) => send<T>(req, "POST", `${E}/convites/aprovacao`, body),
  };
}

export type ConviteApi = ReturnType<typeof createConviteApi>;
