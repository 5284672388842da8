import { describe, expect, it, vi } from "vitest";
import { ApiError, type HttpRequest, type HttpResponse } from "../shell";
import { fakeNativeDeps } from "../testing/nativeDeps";
import { asFlag, buildVideoQuery, createVideoApi } from "./api";
import { createVideoNative } from "./native";
import { categorySlug } from "./slug";
import type { VideoFilters } from "./types";

const BASE = "http://127.0.0.16:18080";

type Reply = { status?: number; body?: string } | Error;

function streaming(reply: Reply | ((req: HttpRequest) => Promise<HttpResponse>), auth: { token: string; tenantId: number } | null = { token: "tk", tenantId: 7 }) {
  const sent: { url: string; req: HttpRequest }[] = [];
  const httpFetch = vi.fn(async (url: string, req: HttpRequest): Promise<HttpResponse> => {
    sent.push({ url, req });
    if (typeof reply === "function") return reply(req);
    if (reply instanceof Error) throw reply;
    const { status = 200, body = "" } = reply;
    return { ok: status >= 200 && status < 300, status, statusText: "", text: async () => body };
  });
  const apiRequest = vi.fn(async () => null) as never;
  const api = createVideoApi({ layer: { apiRequest, getApiAuth: () => auth, httpFetch }, streamingBase: `${BASE}/` });
  return { api, sent, apiRequest: apiRequest as unknown as ReturnType<typeof vi.fn> };
}

const caught = (p: Promise<unknown>) => p.then(() => { throw new Error("resolved"); }, (e: unknown) => e as ApiError);

describe("the video list query", () => {
  it.each<[string, VideoFilters, string]>([
    ["no filters", {}, "?is_live=0"],
    ["fields in their order", { limit: 100, codigo_turma_id: 3, categoria_id: 2, status: "ativo", q: "festa" },
      "?q=festa&status=ativo&categoria_id=2&codigo_turma_id=3&limit=100&is_live=0"],
    ["null and empty dropped", { q: "", status: null, categoria_id: undefined, limit: 100 }, "?limit=100&is_live=0"],
    ["class 0 is a filter (no class)", { codigo_turma_id: 0 }, "?codigo_turma_id=0&is_live=0"],
    ["text is encoded", { q: "a&b=c ç" }, "?q=a%26b%3Dc%20%C3%A7&is_live=0"],
  ])("%s", (_, filters, query) => {
    expect(buildVideoQuery(filters)).toBe(query);
  });

  it("is what listVideos asks for, and an answer without videos is an empty list", async () => {
    const { api, apiRequest } = streaming({});
    await expect(api.listVideos({ q: "x", codigo_turma_id: 0, limit: 100 })).resolves.toEqual([]);
    expect(apiRequest).toHaveBeenCalledWith("/api/graduella-tv/admin/videos?q=x&codigo_turma_id=0&limit=100&is_live=0");
  });

  it("keeps every id one path segment", async () => {
    const { api, apiRequest, sent } = streaming({ status: 204 });
    await api.updateVideo("1/../2", { titulo: "t" });
    await api.getStreamingVideoStatus("a/b?c");
    expect(apiRequest).toHaveBeenCalledWith("/api/graduella-tv/admin/videos/1%2F..%2F2", { method: "PUT", body: { titulo: "t" } });
    expect(sent[0]!.url).toBe(`${BASE}/api/videos/a%2Fb%3Fc/status`);
  });
});

describe("streamingRequest", () => {
  it("sends to the fixed base with its own headers and a JSON body", async () => {
    const { api, sent } = streaming({ body: '{"videoId":"v1"}' });
    await expect(api.initVideoPackage({ title: "T", sourceHeight: 720 })).resolves.toEqual({ videoId: "v1" });
    const { url, req } = sent[0]!;
    expect(url).toBe(`${BASE}/api/videos/package/init`);
    expect(req.method).toBe("POST");
    expect(req.headers).toEqual({ Accept: "application/json", Authorization: "Bearer tk", "x-tenant-id": "7", "Content-Type": "application/json" });
    expect(JSON.parse(String(req.body))).toEqual({ title: "T", sourceHeight: 720 });
  });

  it("sends no credentials without a session, and an empty or non-JSON body answers null", async () => {
    for (const body of ["", "not json"]) {
      const { api, sent } = streaming({ body }, null);
      await expect(api.streamingRequest("/x")).resolves.toBeNull();
      expect(sent[0]!.req.headers).toEqual({ Accept: "application/json" });
    }
  });

  it.each<[string, Reply, string, number, unknown]>([
    ["500 with an empty body", { status: 500 }, "Erro 500 no streaming", 500, undefined],
    ["a body message, with its code", { status: 422, body: '{"message":"Título curto","error":"x","code":"E1"}' }, "Título curto", 422, "E1"],
    ["a body error", { status: 403, body: '{"error":"Tenant inválido"}' }, "Tenant inválido", 403, undefined],
    ["an unparsable body", { status: 502, body: "<html>" }, "Erro 502 no streaming", 502, undefined],
    ["an abort by name", Object.assign(new Error("x"), { name: "AbortError" }), "Envio cancelado", 0, "aborted"],
    ["any other throw", new TypeError("fetch failed"), "Falha de conexão com o serviço de streaming.", 0, "network"],
  ])("%s", async (_, reply, message, status, code) => {
    const error = await caught(streaming(reply).api.getStreamingVideo(1));
    expect(error).toBeInstanceOf(ApiError);
    expect([error.message, error.status, error.code]).toEqual([message, status, code]);
  });

  it("turns a failure after its signal aborted into the abort", async () => {
    const controller = new AbortController();
    const { api } = streaming(async () => {
      controller.abort();
      throw new TypeError("fetch failed");
    });
    const error = await caught(api.presignVideoPackage("v", ["a"], controller.signal));
    expect([error.message, error.code]).toEqual(["Envio cancelado", "aborted"]);
  });

  it.each<[string, Reply, string | null]>([
    ["204", { status: 204 }, null],
    ["404 is already done", { status: 404, body: '{"message":"não existe"}' }, null],
    ["500 fails", { status: 500 }, "Erro 500 no streaming"],
  ])("deleteStreamingVideo: %s", async (_, reply, message) => {
    const result = streaming(reply).api.deleteStreamingVideo(9);
    if (message === null) await expect(result).resolves.toBeUndefined();
    else await expect(result).rejects.toThrow(message);
  });
});

describe("native wrappers", () => {
  it("answer the placeholder outside the application and when the status fails", async () => {
    const placeholder = { ffmpeg: null, ffprobe: null, managed: false, managedVersion: null, versionLabel: null, platform: "web" };
    const browser = createVideoNative(fakeNativeDeps({ desktop: false }));
    await expect(browser.getMediaTools()).resolves.toEqual(placeholder);
    const failing = createVideoNative({ ...fakeNativeDeps(), invoke: (() => Promise.reject("boom")) as never });
    await expect(failing.getMediaTools()).resolves.toEqual(placeholder);
  });

  it("pass the command arguments and hand progress to the callback", async () => {
    const deps = fakeNativeDeps({
      answer: (cmd) => {
        if (cmd === "gtv_put_file") deps.channels[0]!({ sent: 5, total: 10 });
        if (cmd === "gtv_cleanup_package") throw new Error("gone");
        return null;
      },
    });
    const native = createVideoNative(deps);
    const seen: number[][] = [];
    await native.putPackageFile("https://s/x?X-Amz-Signature=1", "/p/a.ts", "video/mp2t", undefined, (s, t) => seen.push([s, t]));
    await native.cleanupPackage("/c/gtv-package/v");
    expect(seen).toEqual([[5, 10]]);
    expect(deps.calls).toEqual([
      ["gtv_put_file", { url: "https://s/x?X-Amz-Signature=1", path: "/p/a.ts", contentType: "video/mp2t", extraHeaders: null, onProgress: "__CHANNEL__:1" }],
      ["gtv_cleanup_package", { dir: "/c/gtv-package/v" }],
    ]);
  });

  it("logLine writes to the console and, in the application, to the log as text", () => {
    const info = vi.fn();
    const deps = fakeNativeDeps();
    const native = createVideoNative({ ...deps, console: { info } });
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    native.logLine("gtv:video", "texto");
    native.logLine("gtv:publicado", { videoId: "v", n: 1 });
    native.logLine("player:erro", cyclic);
    expect(info).toHaveBeenCalledWith("[gtv:video]", "texto");
    expect(deps.calls.map(([, a]) => a)).toEqual([
      { escopo: "gtv:video", mensagem: "texto" },
      { escopo: "gtv:publicado", mensagem: '{\n  "videoId": "v",\n  "n": 1\n}' },
      { escopo: "player:erro", mensagem: "[object Object]" },
    ]);
  });
});

describe("small rules", () => {
  it.each<[unknown, boolean]>([[true, true], [1, true], ["1", true], ["true", true], [false, false], [0, false], ["0", false], ["TRUE", false], [null, false], [undefined, false], [2, false]])(
    "asFlag(%j) is %s",
    (value, flag) => expect(asFlag(value)).toBe(flag),
  );

  it.each([
    ["Bastidores — Colação de Grau 2026!", "bastidores-colacao-de-grau-2026"],
    ["Festa !", "festa-"],
    ["  Çerimônia   --  Final ", "cerimonia-final"],
    ["!!!", ""],
  ])("slug of %j is %j", (name, slug) => expect(categorySlug(name)).toBe(slug));
});
