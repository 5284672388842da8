// The two services behind the video screens: the catalogue's admin endpoints, reached through the
// request layer (credentials, tiers, time-out), and the streaming service, reached on its own fixed
// address with streamingRequest; neither retries or shows anything, and every failure is an ApiError
// whose message the screens show as is.

import { abortedError, ApiError, type RequestLayer } from "../shell";
import { isAbortLike, parseJsonText } from "../shell/http";
import { STREAMING_NETWORK_ERROR, streamingStatusError } from "./texts";
import type {
  CategoryRecord,
  CompleteAnswer,
  CompleteBody,
  Id,
  PackageInit,
  PresignAnswer,
  StreamingUsage,
  StreamingVideo,
  StreamingVideoStatus,
  Turma,
  VideoFilters,
  VideoRecord,
} from "./types";

export const ADMIN_BASE = "/api/graduella-tv/admin";

// Ids can come from window parameters and server answers: each one stays a single path segment.
const seg = (id: Id) => encodeURIComponent(String(id));

const FILTER_ORDER = ["q", "status", "categoria_id", "codigo_turma_id", "limit"] as const;

/**
 * The list query: every filter that is neither null nor empty, in a fixed order, then is_live=0.
 * A 0 is a value ("Sem turma" filters on codigo_turma_id=0), not an absent filter.
 */
export function buildVideoQuery(filters: VideoFilters): string {
  const parts: string[] = [];
  for (const key of FILTER_ORDER) {
    const value = filters[key];
    if (value === null || value === undefined || value === "") continue;
    parts.push(`${key}=${encodeURIComponent(String(value))}`);
  }
  parts.push("is_live=0");
  return `?${parts.join("&")}`;
}

/** Flags as the API sends them: true, 1, "1" and "true" are set; anything else is not. */
export const asFlag = (value: unknown): boolean => value === true || value === 1 || value === "1" || value === "true";

export type StreamingRequestOptions = { method?: string; body?: unknown; signal?: AbortSignal | undefined };

export type VideoApiDeps = {
  layer: Pick<RequestLayer, "apiRequest" | "getApiAuth" | "httpFetch">;
  /** The streaming service's base address, without a trailing slash. */
  streamingBase: string;
};

export function createVideoApi({ layer, streamingBase }: VideoApiDeps) {
  const { apiRequest } = layer;
  const base = streamingBase.replace(/\/+$/, "");

  /** One call to the streaming service: no tiers, no retry; the parsed JSON answer or null. */
  const streamingRequest = async <T = unknown>(path: string, options: StreamingRequestOptions = {}): Promise<T> => {
    const { method = "GET", body, signal } = options;
    const headers: Record<string, string> = { Accept: "application/json" };
    const auth = layer.getApiAuth();
    if (auth) {
      headers.Authorization = `Bearer ${auth.token}`;
      headers["x-tenant-id"] = String(auth.tenantId);
    }
    if (body !== undefined) headers["Content-Type"] = "application/json";
    let text: string;
    let response;
    try {
      response = await layer.httpFetch(base + path, {
        method,
        headers,
        ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
        signal: signal ?? new AbortController().signal,
      });
      text = await response.text();
    } catch (error) {
      if (signal?.aborted || isAbortLike(error)) throw abortedError();
      throw new ApiError(STREAMING_NETWORK_ERROR, 0, "network");
    }
    const parsed = parseJsonText(text);
    if (response.ok) return parsed as T;
    const fields = (typeof parsed === "object" && parsed !== null ? parsed : {}) as Record<string, unknown>;
    const pick = (v: unknown) => (typeof v === "string" && v ? v : undefined);
    const message = pick(fields.message) ?? pick(fields.error) ?? streamingStatusError(response.status);
    throw new ApiError(message, response.status, fields.code ?? undefined);
  };

  /** A read of the business API; the signal goes along only when there is one. */
  const get = <T>(path: string, signal?: AbortSignal) => (signal ? apiRequest<T>(path, { signal }) : apiRequest<T>(path));

  const admin = ADMIN_BASE;
  return {
    streamingRequest,

    listVideos: async (filters: VideoFilters, signal?: AbortSignal) =>
      (await get<{ videos?: VideoRecord[] } | null>(`${admin}/videos${buildVideoQuery(filters)}`, signal))?.videos ?? [],
    getVideo: async (id: Id, signal?: AbortSignal) =>
      (await get<{ video?: VideoRecord } | null>(`${admin}/videos/${seg(id)}`, signal))?.video ?? null,
    createVideo: (body: Record<string, unknown>) => apiRequest<unknown>(`${admin}/videos`, { method: "POST", body }),
    updateVideo: async (id: Id, body: Record<string, unknown>) => {
      await apiRequest(`${admin}/videos/${seg(id)}`, { method: "PUT", body });
    },
    deleteVideo: async (id: Id) => {
      await apiRequest(`${admin}/videos/${seg(id)}`, { method: "DELETE" });
    },
    listVideoCategories: async (signal?: AbortSignal) =>
      (await get<{ categorias?: CategoryRecord[] } | null>(`${admin}/categorias`, signal))?.categorias ?? [],
    createVideoCategory: async (body: Record<string, unknown>) => {
      await apiRequest(`${admin}/categorias`, { method: "POST", body });
    },
    updateVideoCategory: async (id: Id, body: Record<string, unknown>) => {
      await apiRequest(`${admin}/categorias/${seg(id)}`, { method: "PUT", body });
    },
    deleteVideoCategory: async (id: Id) => {
      await apiRequest(`${admin}/categorias/${seg(id)}`, { method: "DELETE" });
    },

    // FIXME: the galleries' listTurmas takes this place once that feature exports it.
    listTurmas: async (signal?: AbortSignal) =>
      (await get<{ data?: Turma[] } | null>("/api/membership/turmas?page=1&limit=1000", signal))?.data ?? [],

    getStreamingUsage: async (signal?: AbortSignal) =>
      (await streamingRequest<{ usage?: StreamingUsage } | null>("/api/admin/storage/usage", { signal }))?.usage ?? null,
    getStreamingVideoStatus: (id: Id) => streamingRequest<StreamingVideoStatus>(`/api/videos/${seg(id)}/status`),
    getStreamingVideo: (id: Id) => streamingRequest<StreamingVideo>(`/api/videos/${seg(id)}`),
    deleteStreamingVideo: async (id: Id) => {
      try {
        await streamingRequest(`/api/videos/${seg(id)}`, { method: "DELETE" });
      } catch (error) {
        // Already gone on the streaming side: the deletion wanted exactly that.
        if (error instanceof ApiError && error.status === 404) return;
        throw error;
      }
    },
    initVideoPackage: (body: { title: string; sourceHeight: number }, signal?: AbortSignal) =>
      streamingRequest<PackageInit>("/api/videos/package/init", { method: "POST", body, signal }),
    presignVideoPackage: (videoId: Id, files: string[], signal?: AbortSignal) =>
      streamingRequest<PresignAnswer>(`/api/videos/package/${seg(videoId)}/presign`, { method: "POST", body: { files }, signal }),
    completeVideoPackage: (videoId: Id, body: CompleteBody, signal?: AbortSignal) =>
      streamingRequest<CompleteAnswer>(`/api/videos/package/${seg(videoId)}/complete`, { method: "POST", body, signal }),
  };
}

export type VideoApi = ReturnType<typeof createVideoApi>;
