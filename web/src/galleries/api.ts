// The galleries' calls to the business's API: galleries, their photos, classes, plans and extras,
// and the facial-recognition and separation endpoints. Credentials, failover and errors are the
// request layer's business: each function lets its ApiError through unchanged.

import type { RequestLayer } from "../shell";
import type {
  FacialStatistics,
  FormandoFotosAnswer,
  FormandosProgresso,
  FormandoTurma,
  Foto,
  FotosPage,
  FotoSemFacial,
  Galeria,
  GaleriaInput,
  GrupoDuplicado,
  Id,
  PlanoOuExtra,
  PreSelecaoResumo,
  PreSelecaoValidacao,
  SeparacaoStatus,
  StorageStatus,
  Turma,
} from "./types";

export type GalleryApiDeps = Pick<RequestLayer, "apiRequest">;

// Ids come from the server and from window parameters: each one stays a single path segment.
const seg = (id: Id) => encodeURIComponent(String(id));

type QueryValue = string | number | boolean | null | undefined;

function withQuery(path: string, pairs: [string, QueryValue][]): string {
  const params = new URLSearchParams();
  for (const [key, value] of pairs) if (value !== undefined && value !== null && value !== "") params.append(key, String(value));
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

const ADMIN = "/api/galerias-admin";
const gal = (id: Id) => `${ADMIN}/galerias/${seg(id)}`;
const facialAdmin = (id: Id) => `/api/admin/galerias-facial/${seg(id)}`;
const preSelecao = (id: Id) => `${gal(id)}/pre-selecao`;
const formandoUsuario = (id: Id, usuarioId: Id) => `${preSelecao(id)}/formando-usuario/${seg(usuarioId)}`;

const sig = (signal?: AbortSignal) => (signal ? { signal } : {});

/** At most this many passes of the failure re-reading, however many photos keep failing. */
export const RETRY_ALL_MAX_PASSES = 200;

export type RetryFailuresAnswer = { relidas: number; restantes: number; total: number };

export function createGalleryApi({ apiRequest }: GalleryApiDeps) {
  const get = <T>(path: string, signal?: AbortSignal) => apiRequest<T>(path, sig(signal));
  const send = <T>(method: string, path: string, body?: unknown) =>
    apiRequest<T>(path, { method, ...(body !== undefined ? { body } : {}) });

  const retryFaceIndexFailures = (galeriaId: Id, incluirDesistidas: boolean) =>
    send<RetryFailuresAnswer>("POST", "/api/photos/face-index-failures/retry", { galeriaId, incluirDesistidas, limite: 50 });

  return {
    listGalerias: async (signal?: AbortSignal) =>
      (await get<{ galerias?: Galeria[] }>(withQuery(`${ADMIN}/galerias`, [["page", 1], ["limit", 200]]), signal)).galerias ?? [],
    getGaleria: async (id: Id, signal?: AbortSignal) => (await get<{ galeria: Galeria }>(gal(id), signal)).galeria,
    createGaleria: async (fields: GaleriaInput) => (await send<{ galeria: Galeria }>("POST", `${ADMIN}/galerias`, fields)).galeria,
    updateGaleria: async (id: Id, fields: GaleriaInput) => (await send<{ galeria: Galeria }>("PUT", gal(id), fields)).galeria,
    deleteGaleria: async (id: Id) => {
      await send("DELETE", gal(id));
    },
    deleteAllGaleriaFotos: (id: Id) => send<{ deleted?: number; message?: string }>("DELETE", `${gal(id)}/fotos`),
    listPlanosDisponiveis: async (turmaId?: Id | null, signal?: AbortSignal) =>
      (await get<{ planos?: PlanoOuExtra[] }>(withQuery(`${ADMIN}/planos-disponiveis`, [["codigo_turma_id", turmaId]]), signal)).planos ?? [],
    listExtrasDisponiveis: async (turmaId?: Id | null, signal?: AbortSignal) =>
      (await get<{ extras?: PlanoOuExtra[] }>(withQuery(`${ADMIN}/extras-disponiveis`, [["codigo_turma_id", turmaId]]), signal)).extras ?? [],
    listTurmas: async (signal?: AbortSignal) =>
      (await get<{ data?: Turma[] }>(withQuery("/api/membership/turmas", [["page", 1], ["limit", 1000]]), signal)).data ?? [],
    listGaleriaFotos: (id: Id, page = 1, limit = 40, order = "recent", signal?: AbortSignal) =>
      get<FotosPage>(withQuery(`${gal(id)}/fotos`, [["page", page], ["limit", limit], ["order", order]]), signal),
    listGaleriaFotosIndex: async (id: Id, signal?: AbortSignal) =>
      (await get<{ fotos?: Foto[] }>(`${gal(id)}/fotos-index`, signal)).fotos ?? [],
    listFotosDuplicadas: async (id: Id, signal?: AbortSignal) =>
      (await get<{ grupos?: GrupoDuplicado[] }>(`${gal(id)}/fotos-duplicadas`, signal)).grupos ?? [],
    setFotoCapa: async (id: Id, fotoId: Id) => {
      await send("PUT", `${gal(id)}/foto-capa/${seg(fotoId)}`);
    },
    getStorageStatus: (signal?: AbortSignal) => get<StorageStatus>("/api/galleries/storage/status", signal),

    getFacialStatistics: async (id: Id) => {
      const answer = await get<{ statistics?: FacialStatistics; photosSemFacial?: FotoSemFacial[] }>(
        `/api/gallery-face/galleries/${seg(id)}/statistics`);
      return { statistics: answer.statistics ?? null, photosSemFacial: answer.photosSemFacial ?? [] };
    },
    getFacesStatus: async (id: Id) => (await get<{ total?: number }>(`/api/galleries/${seg(id)}/faces-status`)).total ?? 0,
    getFacialQueueStatus: async (galeriaId: Id) =>
      (await get<{ fila?: { pendente?: number; processando?: number } }>(
        withQuery("/api/photos/facial-queue/status", [["galeriaId", galeriaId]]))).fila ?? {},
    enqueueFacialQueue: (galeriaId: Id, fotoIds: Id[]) =>
      send<{ queueSupported?: boolean; enfileiradas?: number; message?: string }>("POST", "/api/photos/facial-queue/enqueue",
        { galeriaId, fotoIds }),
    listFaceIndexFailures: async (galeriaId?: Id | null, status = "pendente") =>
      (await get<{ totais?: { pendente?: number; desistiu?: number } }>(
        withQuery("/api/photos/face-index-failures", [["status", status], ["galeriaId", galeriaId]]))).totais ?? {},
    retryFaceIndexFailures,
    /**
     * Re-reads the gallery's failed photos 50 at a time until a pass has nothing left to do, at
     * most RETRY_ALL_MAX_PASSES passes; given-up photos are asked for on the first pass only.
     */
    retryAllFaceIndexFailures: async (galeriaId: Id, incluirDesistidas: boolean) => {
      let relidas = 0;
      let restantes = 0;
      for (let pass = 0; pass < RETRY_ALL_MAX_PASSES; pass++) {
        const answer = await retryFaceIndexFailures(galeriaId, incluirDesistidas && pass === 0);
        relidas += Number(answer.relidas) || 0;
        restantes = Number(answer.restantes) || 0;
        if (!answer.total || !answer.relidas || !answer.restantes) break;
      }
      return { relidas, restantes };
    },

    getPreSelecaoValidacao: (id: Id) => get<PreSelecaoValidacao>(`${preSelecao(id)}/validacao`),
    getPreSelecaoResumo: (id: Id) => get<PreSelecaoResumo>(`${preSelecao(id)}/resumo`),
    setPreSelecao: async (id: Id, ativar: boolean) => {
      await send("PATCH", preSelecao(id), { ativar });
    },
    listFormandoFotos: (id: Id, formandoId: Id, page = 1, limit = 40) =>
      get<FormandoFotosAnswer>(withQuery(`${preSelecao(id)}/formando/${seg(formandoId)}/fotos`, [["page", page], ["limit", limit]])),
    deleteFormandoFotos: (id: Id, formandoId: Id) =>
      send<{ deleted?: number }>("DELETE", `${preSelecao(id)}/formando/${seg(formandoId)}/fotos`),
    getFormandosProgresso: async (id: Id): Promise<FormandosProgresso> => {
      const answer = await get<Partial<FormandosProgresso>>(`${facialAdmin(id)}/separacao/formandos-progresso`);
      return { data: answer.data ?? [], leituras_massa: answer.leituras_massa ?? null };
    },
    novaLeituraFormando: (id: Id, usuarioId: Id) =>
      send<{ leituras_restantes?: number }>("POST", `${formandoUsuario(id, usuarioId)}/nova-leitura`, {}),
    novaLeituraTodos: (id: Id) =>
      send<{ reenfileirados?: number; leituras_restantes?: number }>("POST", `${facialAdmin(id)}/separacao/nova-leitura-todos`, {}),
    listVinculos: (id: Id, usuarioId: Id, page = 1, limit = 40, signal?: AbortSignal) =>
      get<FotosPage>(withQuery(`${formandoUsuario(id, usuarioId)}/vinculos`, [["page", page], ["limit", limit]]), signal),
    listVinculaveis: (id: Id, usuarioId: Id, options: { page?: number; limit?: number; q?: string; semFacial?: boolean } = {},
      signal?: AbortSignal) =>
      get<FotosPage>(withQuery(`${formandoUsuario(id, usuarioId)}/vinculaveis`, [
        ["page", options.page ?? 1], ["limit", options.limit ?? 40], ["q", options.q || undefined],
        ["semFacial", options.semFacial ? 1 : undefined],
      ]), signal),
    saveVinculos: (id: Id, usuarioId: Id, add: Id[], remove: Id[]) =>
      send<{ adicionadas?: number; removidas?: number; total_vinculos?: number }>("POST",
        `${formandoUsuario(id, usuarioId)}/vinculos`, { add, remove }),
    getSeparacaoStatus: async (id: Id) => (await get<{ data?: SeparacaoStatus }>(`${facialAdmin(id)}/separacao/status`)).data ?? null,
    startSeparacao: (id: Id) => send<{ formandos_pendentes?: number }>("POST", `${facialAdmin(id)}/separacao/start`, {}),
    retrySeparacao: async (id: Id) => {
      await send("POST", `${facialAdmin(id)}/separacao/retry`, {});
    },
    listFotosGerais: (id: Id, page = 1, limit = 60) =>
      get<FotosPage>(withQuery(`${preSelecao(id)}/gerais`, [["page", page], ["limit", limit]])),
    listFormandosTurma: async (id: Id) => (await get<{ data?: FormandoTurma[] }>(`${facialAdmin(id)}/formandos-turma`)).data ?? [],
    manualAssign: async (id: Id, fotoIds: Id[], formandoUsuarioIds: Id[]) => {
      await send("POST", `${facialAdmin(id)}/separacao/manual-assign`, { foto_ids: fotoIds, formando_usuario_ids: formandoUsuarioIds });
    },
  };
}

export type GalleryApi = ReturnType<typeof createGalleryApi>;
