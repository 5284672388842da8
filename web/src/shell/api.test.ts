import { LocalFileError } from "../platform";
import { BAD_ANSWER_MESSAGE, createRequestLayer, type DesktopDeps, type ProbeResult } from "./api";
import type { DiagnosticInput } from "./diagnostics";
import { ApiError, MAX_ANSWER_CHARS, MAX_ANSWER_DEPTH, nestsDeeperThan, type HttpRequest, type HttpResponse } from "./http";
import { maskTierHosts, tierNumberOf, type TierEventRecord } from "./tiers";

const BASES = [11, 12, 13, 14].map((h) => `http://127.0.0.${h}:18080`);

// What one tier does with one request.
type Outcome = "refused" | "hang" | "local-file" | number | { status: number; body?: string; statusText?: string };

type Sent = { tier: number; url: string } & Omit<HttpRequest, "signal">;

const abortError = () => Object.assign(new Error("The operation was aborted."), { name: "AbortError" });

function answer(status: number, body = "", statusText = ""): HttpResponse {
  return { ok: status >= 200 && status < 300, status, statusText, text: async () => body };
}

// A fake transport: each tier plays its list of outcomes in order, repeating the last.
function fakeFetch(script: Partial<Record<number, Outcome[]>>) {
  const sent: Sent[] = [];
  const played = new Map<number, number>();
  const httpFetch = vi.fn((url: string, req: HttpRequest): Promise<HttpResponse> => {
    const tier = tierNumberOf(BASES, new URL(url).origin);
    const { signal, ...rest } = req;
    sent.push({ tier, url, ...rest });
    const list = script[tier] ?? [200];
    const i = played.get(tier) ?? 0;
    played.set(tier, i + 1);
    const outcome = list[Math.min(i, list.length - 1)]!;
    if (signal.aborted) return Promise.reject(abortError());
    if (outcome === "refused") return Promise.reject(new TypeError(`connect ECONNREFUSED ${new URL(url).host}`));
    if (outcome === "local-file") return Promise.reject(new LocalFileError());
    if (outcome === "hang") {
      return new Promise((_, reject) => signal.addEventListener("abort", () => reject(abortError())));
    }
    if (typeof outcome === "number") return Promise.resolve(answer(outcome, outcome < 300 ? '{"data":1}' : ""));
    return Promise.resolve(answer(outcome.status, outcome.body, outcome.statusText));
  });
  return { httpFetch, sent };
}

type Handler = (record: TierEventRecord) => void;

function setup(script: Partial<Record<number, Outcome[]>> = {}, options: { desktop?: boolean; relay?: boolean } = {}) {
  const { httpFetch, sent } = fakeFetch(script);
  const logged: DiagnosticInput[] = [];
  const handlers = new Map<string, Handler>();
  const emitted: [string, unknown][] = [];
  const netProbe = vi.fn(
    async (_args: { url: string; timeoutMs: number }): Promise<ProbeResult> => ({
      url: "",
      ok: false,
      status: null,
      elapsedMs: 12,
      errorChain: ["error sending request for url (http://127.0.0.11:18080/api/health)", "Connection refused"],
      kind: "recusada",
    }),
  );
  const apiFetch = vi.fn(async () => ({ status: 200, body: '{"via":"relay"}', viaProxy: false, headerBytes: 10 }));
  const desktop: DesktopDeps = {
    netProbe,
    apiFetch,
    events: {
      label: "main",
      emit: async (event, payload) => void emitted.push([event, payload]),
      listen: async (event, handler) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    },
  };
  const layer = createRequestLayer({
    bases: BASES,
    httpFetch,
    log: (entry) => logged.push(entry),
    storage: { getItem: (k) => (options.relay && k === "uploader.http.nativo" ? "on" : null) },
    console: { error: () => {} },
    ...(options.desktop === false ? {} : { desktop }),
  });
  return { layer, sent, logged, handlers, emitted, netProbe, apiFetch, httpFetch };
}

const capture = <T>(call: Promise<T>): Promise<{ value?: T; error?: ApiError }> =>
  call.then(
    (value) => ({ value }),
    (error: ApiError) => ({ error }),
  );

const runOut = async <T>(captured: Promise<T>): Promise<T> => {
  await vi.runAllTimersAsync();
  return captured;
};

// Runs a call to its end, letting time pass for time-outs and retry waits.
async function settle<T>(call: Promise<T>): Promise<{ value?: T; error?: ApiError }> {
  const outcome = capture(call);
  await vi.runAllTimersAsync();
  return outcome;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe("failover", () => {
  const network = { message: "Falha de conexão com o servidor. Verifique sua internet.", status: 0, code: "network" };
  const timeout = { message: "A solicitação excedeu o tempo limite.", status: 0, code: "timeout" };
  it.each<[string, string, Partial<Record<number, Outcome[]>>, number[], number, object | null, string[]]>([
    ["GET refused then ok on tier 1", "GET", { 1: ["refused", 200] }, [1, 1], 1, null, ["reconexao"]],
    ["GET refused twice", "GET", { 1: ["refused"] }, [1, 1, 2], 2, null, ["conexao", "tier-queda"]],
    ["POST refused once", "POST", { 1: ["refused", 200] }, [1, 2], 2, null, ["conexao", "tier-queda"]],
    ["GET 503", "GET", { 1: [503] }, [1, 2], 2, null, ["http", "tier-queda"]],
    ["POST 502", "POST", { 1: [502] }, [1, 2], 2, null, ["http", "tier-queda"]],
    ["GET 504 on three tiers", "GET", { 1: [504], 2: [504], 3: [504] }, [1, 2, 3, 4], 4, null, ["http", "tier-queda", "http", "tier-queda", "http", "tier-queda"]],
    ["GET hangs on tier 1", "GET", { 1: ["hang"] }, [1, 2], 2, null, ["conexao", "tier-queda"]],
    ["GET 500", "GET", { 1: [500] }, [1], 1, { message: "Erro 500 ao chamar a API", status: 500 }, ["http"]],
    ["GET 401", "GET", { 1: [401] }, [1], 1, { message: "Erro 401 ao chamar a API", status: 401 }, []],
    ["all four refuse a POST", "POST", { 1: ["refused"], 2: ["refused"], 3: ["refused"], 4: ["refused"] }, [1, 2, 3, 4], 4, network, ["conexao", "tier-queda", "conexao", "tier-queda", "conexao", "tier-queda", "conexao"]],
    ["all four hang", "GET", { 1: ["hang"], 2: ["hang"], 3: ["hang"], 4: ["hang"] }, [1, 2, 3, 4], 4, timeout, ["conexao", "tier-queda", "conexao", "tier-queda", "conexao", "tier-queda", "conexao"]],
    // The body's local file failed, not the server: no other tier is tried and none is blamed.
    ["a POST whose local file cannot be sent", "POST", { 1: ["local-file"] }, [1], 1, { message: "Não foi possível ler o arquivo", status: 0, code: "local-file" }, []],
  ])("%s", async (_, method, script, tried, finalTier, error, kinds) => {
    const { layer, sent, logged } = setup(script, { desktop: false });
    const { value, error: thrown } = await settle(layer.apiRequest("/api/x", { method }));
    expect(sent.map((s) => s.tier)).toEqual(tried);
    expect(layer.getTierState()).toMatchObject({ tier: finalTier, index: finalTier - 1, base: BASES[finalTier - 1] });
    if (error) {
      expect(thrown).toBeInstanceOf(ApiError);
      expect(thrown).toMatchObject({ name: "ApiError", ...error });
    } else {
      expect(value).toEqual({ data: 1 });
    }
    expect(logged.map((e) => e.tipo)).toEqual(kinds);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("logs the exact texts of a failed read, a time-out and a tier move", async () => {
    const { layer, logged } = setup({ 1: ["refused"], 2: ["hang"] }, { desktop: false });
    await settle(layer.apiRequest("/api/galerias?page=2", { timeoutMs: 30_400 }));
    expect(logged).toEqual([
      {
        tipo: "conexao",
        severidade: "erro",
        base: BASES[0],
        rota: "GET /api/galerias",
        mensagem: "Sem resposta do tier 1, mesmo repetindo.",
        detalhe: "connect ECONNREFUSED tier 1",
      },
      { tipo: "tier-queda", severidade: "aviso", base: BASES[1], mensagem: "Tier 1 indisponível, passou para o tier 2." },
      { tipo: "conexao", severidade: "erro", base: BASES[1], rota: "GET /api/galerias", mensagem: "O tier 2 não respondeu em 30s." },
      { tipo: "tier-queda", severidade: "aviso", base: BASES[2], mensagem: "Tier 2 indisponível, passou para o tier 3." },
    ]);
  });

  it("logs a reconnection on the second try of a read", async () => {
    const { layer, logged } = setup({ 1: ["refused", 200] }, { desktop: false });
    await settle(layer.apiRequest("/api/x"));
    expect(logged).toEqual([
      {
        tipo: "reconexao",
        severidade: "aviso",
        base: BASES[0],
        rota: "GET /api/x",
        mensagem: "Falha momentânea ao conectar no tier 1; deu certo na segunda tentativa, sem trocar de tier.",
      },
    ]);
  });

  it.each<[string, Outcome, unknown, object | null, object | null]>([
    ["an empty 200", { status: 200, body: "" }, null, null, null],
    [
      "a non-JSON 200",
      { status: 200, body: "<html>ok</html>" },
      undefined,
      { message: BAD_ANSWER_MESSAGE, status: 200, code: "bad-answer" },
      { severidade: "erro", status: 200, mensagem: "O tier 1 respondeu 200 com uma resposta que não é JSON.", resposta: "<html>ok</html>" },
    ],
    [
      "a 404 with a message",
      { status: 404, body: '{"message":"Galeria não encontrada","code":"not_found"}', statusText: "Not Found" },
      undefined,
      { message: "Galeria não encontrada", status: 404, code: "not_found" },
      { severidade: "aviso", status: 404, mensagem: "Galeria não encontrada", detalhe: "Not Found", resposta: '{"message":"Galeria não encontrada","code":"not_found"}' },
    ],
    [
      "a 422 with an error naming the host",
      { status: 422, body: '{"error":"Inválido em http://127.0.0.11:18080/x"}' },
      undefined,
      { message: "Inválido em http://127.0.0.11:18080/x", status: 422 },
      { severidade: "aviso", resposta: '{"error":"Inválido em tier 1/x"}' },
    ],
    ["a 500 of blanks", { status: 500, body: "   " }, undefined, { message: "Erro 500 ao chamar a API" }, { severidade: "erro", status: 500 }],
  ])("reads %s", async (_, outcome, want, error, entry) => {
    const { layer, logged } = setup({ 1: [outcome] }, { desktop: false });
    const result = await settle(layer.apiRequest("/api/x"));
    if (error) expect(result.error).toMatchObject(error);
    else expect(result.value).toBe(want);
    if (entry) {
      expect(logged).toHaveLength(1);
      expect(logged[0]).toMatchObject({ tipo: "http", base: BASES[0], rota: "GET /api/x", ...entry });
      if (!("resposta" in entry)) expect(logged[0]!.resposta).toBeUndefined();
    } else {
      expect(logged).toEqual([]);
    }
  });
});

describe("answers that are not the JSON a route gives", () => {
  const deep = "[".repeat(100_000) + "]".repeat(100_000);
  it.each<[string, string, string]>([
    ["an HTML page", "<!doctype html><html><body>Entre na rede</body></html>", "com uma resposta que não é JSON"],
    ["HTML after blanks", "\n  <html></html>", "com uma resposta que não é JSON"],
    ["cut JSON", '{"data":[{"id":1},{"id"', "com uma resposta que não é JSON"],
    ["a lone quote", '"', "com uma resposta que não é JSON"],
    ["JSON nested 100,000 deep", deep, "com um JSON aninhado fundo demais"],
    ["JSON past the size cap", `"${"a".repeat(MAX_ANSWER_CHARS)}"`, "com uma resposta grande demais para ler"],
    ["non-JSON past the size cap", "x".repeat(MAX_ANSWER_CHARS + 1), "com uma resposta grande demais para ler"],
  ])("%s is an ApiError from that tier, logged, with no failover", async (_, body, why) => {
    const { layer, sent, logged } = setup({ 1: [{ status: 200, body }] }, { desktop: false });
    const { value, error } = await settle(layer.apiRequest("/api/x"));
    expect(value).toBeUndefined();
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message: BAD_ANSWER_MESSAGE, status: 200, code: "bad-answer" });
    expect(sent.map((s) => s.tier)).toEqual([1]);
    expect(layer.getTierState().tier).toBe(1);
    expect(logged).toHaveLength(1);
    expect(logged[0]).toMatchObject({ tipo: "http", severidade: "erro", base: BASES[0], rota: "GET /api/x", status: 200, mensagem: `O tier 1 respondeu 200 ${why}.` });
    expect((logged[0]!.resposta ?? "").length).toBeLessThan(1000);
  });

  it("still reads JSON that nests as deep as the cap, and a blank 2xx as null", async () => {
    const { layer } = setup({ 1: [{ status: 200, body: "[".repeat(MAX_ANSWER_DEPTH) + "]".repeat(MAX_ANSWER_DEPTH) }, { status: 201, body: " \n" }] }, { desktop: false });
    let value: unknown = await layer.apiRequest("/api/x");
    for (let depth = 0; depth < MAX_ANSWER_DEPTH - 1; depth++) value = (value as unknown[])[0];
    expect(value).toEqual([]);
    expect(await layer.apiRequest("/api/y", { method: "POST" })).toBeNull();
    expect(nestsDeeperThan('{"a":"[[[[","b":["\\"]"]}', 2)).toBe(false);
  });
});

describe("tier return and windows", () => {
  it("returns to tier 1 only after more than 60 s, logging the return before sending", async () => {
    const { layer, sent, logged } = setup({ 1: [503, 503, 200] });
    await settle(layer.apiRequest("/api/x"));
    expect(layer.getTierState().tier).toBe(2);

    vi.advanceTimersByTime(60_000);
    await settle(layer.apiRequest("/api/x"));
    expect(sent.at(-1)?.tier).toBe(2);

    vi.advanceTimersByTime(1);
    const loggedBefore = logged.length;
    await settle(layer.apiRequest("/api/x"));
    expect(logged.slice(loggedBefore).map((e) => [e.tipo, e.mensagem])).toEqual([
      ["tier-volta", "Tier 1 respondeu de novo, o app voltou para ele."],
      ["http", "Erro 503 ao chamar a API"],
      ["tier-queda", "Tier 1 indisponível, passou para o tier 2."],
    ]);
    expect(layer.getTierState().tier).toBe(2);

    vi.advanceTimersByTime(60_001);
    await settle(layer.apiRequest("/api/x"));
    expect(sent.at(-1)?.tier).toBe(1);
    expect(layer.getTierState()).toMatchObject({ tier: 1, desde: Date.now() });
  });

  it("tells other windows of its own moves, and follows theirs silently", async () => {
    const { layer, handlers, emitted, logged } = setup({ 1: [503] });
    await layer.connectTierEvents();
    const seen: number[] = [];
    layer.subscribeTierState((s) => seen.push(s.tier));

    await settle(layer.apiRequest("/api/x"));
    expect(emitted).toEqual([["uploader:api-tier-changed", { tier: 2, base: BASES[1] }]]);

    const changed = handlers.get("uploader:api-tier-changed")!;
    const forcePrimary = handlers.get("uploader:api-tier-force-primary")!;
    const logCount = logged.length;
    changed({ source: "main", payload: { tier: 1, base: BASES[0] } }); // our own echo
    changed({ source: "child-settings", payload: { tier: 9 } });
    changed({ source: "child-settings", payload: "3" });
    expect(layer.getTierState().tier).toBe(2);
    changed({ source: "child-settings", payload: { tier: 3, base: BASES[2] } });
    expect(layer.getTierState().tier).toBe(3);
    forcePrimary({ source: "child-settings", payload: {} });
    expect(layer.getTierState().tier).toBe(1);

    expect(seen).toEqual([2, 3, 1]);
    expect(emitted).toHaveLength(1);
    expect(logged).toHaveLength(logCount);
  });

  it("returnToPrimaryTier logs and announces the return", async () => {
    const { layer, emitted, logged } = setup({ 1: [503] });
    await settle(layer.apiRequest("/api/x"));
    layer.returnToPrimaryTier();
    layer.returnToPrimaryTier();
    expect(emitted.at(-1)).toEqual(["uploader:api-tier-changed", { tier: 1, base: BASES[0] }]);
    expect(emitted).toHaveLength(2);
    expect(logged.filter((e) => e.tipo === "tier-volta")).toHaveLength(1);
  });

  it("keeps a call on its base after another call moved the window, and follows the tier that answered it", async () => {
    let release!: (r: HttpResponse) => void;
    const logged: DiagnosticInput[] = [];
    const slow = vi.fn((url: string) => {
      if (url.startsWith(BASES[0]!) && !release) return new Promise<HttpResponse>((r) => (release = r));
      return Promise.resolve(answer(url.startsWith(BASES[0]!) ? 503 : 200, '{"ok":true}'));
    });
    const concurrent = createRequestLayer({ bases: BASES, httpFetch: slow, log: (e) => logged.push(e), console: { error: () => {} } });
    const first = concurrent.apiRequest("/api/a");
    await settle(concurrent.apiRequest("/api/b"));
    expect(concurrent.getTierState().tier).toBe(2);
    release(answer(200, '{"ok":1}'));
    await expect(first).resolves.toEqual({ ok: 1 });
    expect(slow.mock.calls.map(([url]) => url)).toEqual([`${BASES[0]}/api/a`, `${BASES[0]}/api/b`, `${BASES[1]}/api/b`]);
    // Tier 1 answered the first call: the window moves back to it.
    expect(concurrent.getTierState().tier).toBe(1);
    expect(logged.map((e) => e.tipo)).toEqual(["http", "tier-queda", "tier-volta"]);
  });

  it.each([
    ["a text", '"expired"', "expired"],
    ["a number", "4011", 4011],
    ["an object", '{"campo":"email"}', { campo: "email" }],
    ["nothing", "null", undefined],
  ])("keeps the body's own code when it is %s", async (_, code, want) => {
    const { layer } = setup({ 1: [{ status: 422, body: `{"message":"Inválido","code":${code}}` }] });
    const error = await layer.apiRequest("/api/x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).code).toEqual(want);
  });
});

describe("credentials and bodies", () => {
  it("sends the session's headers, lets the caller's win and leaves them off with auth false", async () => {
    const { layer, sent } = setup({}, { desktop: false });
    layer.setApiAuth({ token: "tok", tenantId: 7 });
    await layer.apiRequest("/api/x", { method: "POST", body: { a: 1 }, headers: { "content-type": "text/plain", "X-Extra": "1" } });
    await layer.apiRequest("/api/login", { method: "POST", body: {}, auth: false });
    const form = new FormData();
    await layer.apiRequest("/api/upload", { method: "POST", formData: form, body: { ignored: true } });
    expect(sent[0]!.headers).toEqual({
      Accept: "application/json",
      Authorization: "Bearer tok",
      "X-Tenant-Id": "7",
      "content-type": "text/plain",
      "X-Extra": "1",
    });
    expect(sent[0]!.body).toBe('{"a":1}');
    expect(sent[1]!.headers).toEqual({ Accept: "application/json", "Content-Type": "application/json" });
    expect(sent[2]!.headers).toEqual({ Accept: "application/json", Authorization: "Bearer tok", "X-Tenant-Id": "7" });
    expect(sent[2]!.body).toBe(form);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("a 401 with auth %s calls the sign-out handler %i times", async (auth, calls) => {
    const { layer, logged } = setup({ 1: [{ status: 401, body: '{"message":"Token expirado","code":"expired"}' }] });
    const signOut = vi.fn();
    layer.setUnauthorizedHandler(signOut);
    const { error } = await settle(layer.apiRequest("/api/me", { auth }));
    expect(error).toMatchObject({ message: "Token expirado", status: 401, code: "expired" });
    expect(signOut).toHaveBeenCalledTimes(calls);
    expect(logged).toEqual([]);
  });
});

describe("aborting", () => {
  it.each<[string, Outcome[], number]>([
    ["during the retry wait", ["refused", 200], 100],
    ["while waiting for an answer", ["hang"], 1_000],
    ["before the call", [200], -1],
  ])("ends with Envio cancelado %s, on the same tier and unlogged", async (_, outcomes, after) => {
    const { layer, logged, sent } = setup({ 1: outcomes }, { desktop: false });
    const controller = new AbortController();
    if (after < 0) controller.abort();
    const call = capture(layer.apiRequest("/api/x", { signal: controller.signal }));
    if (after >= 0) {
      await vi.advanceTimersByTimeAsync(after);
      controller.abort();
    }
    const { error } = await runOut(call);
    expect(error).toMatchObject({ message: "Envio cancelado", status: 0, code: "aborted" });
    expect(new Set(sent.map((s) => s.tier))).toEqual(new Set([1]));
    expect(layer.getTierState().tier).toBe(1);
    expect(logged).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("probe after a connection failure", () => {
  it("probes a base at most once per 15 s and explains the failure", async () => {
    const { layer, netProbe, logged } = setup({ 1: ["refused"], 2: ["refused"], 3: ["refused"], 4: ["refused"] });
    await settle(layer.apiRequest("/api/x", { method: "POST" }));
    vi.advanceTimersByTime(14_000);
    await settle(layer.apiRequest("/api/x", { method: "POST" }));
    expect(netProbe.mock.calls.map(([args]) => args)).toEqual(
      BASES.map((b) => ({ url: `${b}/api/health`, timeoutMs: 10_000 })),
    );
    vi.advanceTimersByTime(1_001);
    await settle(layer.apiRequest("/api/x", { method: "POST" }));
    expect(netProbe).toHaveBeenCalledTimes(5);
    expect(logged.find((e) => e.tipo === "sondagem")).toEqual({
      tipo: "sondagem",
      severidade: "erro",
      base: BASES[0],
      mensagem: "Sondagem no tier 1: a porta recusou a conexão.",
      resposta: "error sending request for url (tier 1/api/health)\n  ↳ Connection refused",
      detalhe: "tipo: recusada · 12 ms",
    });
  });

  it.each<[string, () => Promise<ProbeResult>, string | null]>([
    [
      "a passing probe",
      async () => ({ url: "", ok: true, status: 200, elapsedMs: 48, errorChain: [], kind: "ok" }),
      "Logo após a falha, o tier 1 respondeu normalmente em 48 ms. A queda foi instantânea e passageira, não o servidor fora do ar.",
    ],
    [
      "an unknown kind",
      async () => ({ url: "", ok: false, status: null, elapsedMs: 3, errorChain: [], kind: "outro" }),
      "Sondagem no tier 1: a conexão falhou.",
    ],
    ["a failing command", () => Promise.reject("Comando indisponível."), null],
  ])("logs %s", async (_, probe, message) => {
    const { layer, netProbe, logged } = setup({ 1: ["refused", 200] });
    netProbe.mockImplementation(probe);
    await settle(layer.apiRequest("/api/x", { method: "PUT" }));
    const probes = logged.filter((e) => e.tipo === "sondagem");
    expect(probes.map((e) => e.mensagem)).toEqual(message ? [message] : []);
  });

  it("does not probe in a plain browser", async () => {
    const { layer, netProbe } = setup({ 1: ["refused"] }, { desktop: false });
    await settle(layer.apiRequest("/api/x", { method: "POST" }));
    expect(netProbe).not.toHaveBeenCalled();
  });
});

describe("native relay", () => {
  it("carries requests when switched on, but never a multipart form", async () => {
    const { layer, apiFetch, httpFetch } = setup({}, { relay: true });
    layer.setApiAuth({ token: "tok", tenantId: "t1" });
    await expect(layer.apiRequest("/api/x", { method: "POST", body: { a: 1 } })).resolves.toEqual({ via: "relay" });
    expect(apiFetch).toHaveBeenCalledWith({
      method: "POST",
      url: `${BASES[0]}/api/x`,
      headers: { Accept: "application/json", Authorization: "Bearer tok", "X-Tenant-Id": "t1", "Content-Type": "application/json" },
      body: '{"a":1}',
      timeoutMs: 60_000,
    });
    await layer.apiRequest("/api/upload", { method: "POST", formData: new FormData() });
    expect(apiFetch).toHaveBeenCalledTimes(1);
    expect(httpFetch).toHaveBeenCalledTimes(1);
  });

  it("logs a refusal of oversized headers", async () => {
    const { layer, apiFetch, logged } = setup({}, { relay: true });
    apiFetch.mockResolvedValue({ status: 400, body: "400 Bad Request: Request Header Or Cookie Too Large", viaProxy: false, headerBytes: 9_000 });
    const { error } = await settle(layer.apiRequest("/api/x"));
    expect(error).toMatchObject({ status: 400, message: "Erro 400 ao chamar a API" });
    expect(logged[0]).toEqual({
      tipo: "http",
      severidade: "erro",
      status: 400,
      mensagem:
        "O servidor recusou a requisição por cabeçalho grande demais: 8.8 KB. O token de acesso carrega a lista de permissões do usuário, e em HTTP/1.1 ele viaja sem compressão.",
      detalhe: "headers: 9000 bytes",
    });
  });

  it("stops waiting for the relay when the caller aborts", async () => {
    const { layer, apiFetch } = setup({}, { relay: true });
    apiFetch.mockReturnValue(new Promise(() => {}));
    const controller = new AbortController();
    const call = capture(layer.apiRequest("/api/x", { signal: controller.signal }));
    controller.abort();
    expect((await runOut(call)).error).toMatchObject({ message: "Envio cancelado", code: "aborted" });
  });
});

describe("putPresigned", () => {
  it.each<[string, Outcome, number, object | null]>([
    ["an accepted upload", 200, -1, null],
    ["a refused signature", 403, -1, { message: "Falha no upload (403)", status: 403 }],
    ["a refused connection", "refused", -1, { message: "Falha de conexão ao enviar arquivo.", status: 0, code: undefined }],
    ["a time-out", "hang", -1, { message: "O envio excedeu o tempo limite.", status: 0, code: "timeout" }],
    ["a caller's abort", "hang", 5_000, { message: "Envio cancelado", code: "aborted" }],
  ])("handles %s and sends only the content type", async (_, outcome, abortAfter, error) => {
    const { layer, sent } = setup({ 1: [outcome] });
    layer.setApiAuth({ token: "tok", tenantId: 1 });
    const controller = new AbortController();
    const url = `${BASES[0]}/bucket/obj.mp4?X-Amz-Signature=abc`;
    const call = capture(layer.putPresigned(url, "bytes", "video/mp4", controller.signal));
    if (abortAfter >= 0) {
      await vi.advanceTimersByTimeAsync(abortAfter);
      controller.abort();
    }
    const result = await runOut(call);
    expect(sent).toEqual([{ tier: 1, url, method: "PUT", headers: { "Content-Type": "video/mp4" }, body: "bytes" }]);
    if (error) expect(result.error).toMatchObject(error);
    else expect(result.error).toBeUndefined();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("tier names", () => {
  it.each([
    ["falhou em http://127.0.0.12:18080/api/x", "falhou em tier 2/api/x"],
    ["connect 127.0.0.14:18080 refused; http://127.0.0.11:18080", "connect tier 4 refused; tier 1"],
    ["127.0.0.1:18080 stays", "127.0.0.1:18080 stays"],
  ])("maskTierHosts(%s)", (text, want) => expect(maskTierHosts(BASES, text)).toBe(want));

  it("does not let a host that prefixes another eat part of it", () => {
    expect(maskTierHosts(["https://api.x", "https://api.x.y"], "api.x.y and api.x")).toBe("tier 2 and tier 1");
    expect(maskTierHosts(["https://a+b.test"], "a+b.test aab.test")).toBe("tier 1 aab.test");
  });

  it.each([
    [BASES[2]!, 3],
    [`${BASES[3]}/`, 4],
    ["http://127.0.0.15:18080", 0],
    ["", 0],
  ])("tierNumberOf(%s) is %i", (url, want) => expect(tierNumberOf(BASES, url)).toBe(want));
});
