import { createDiagnosticsLog, DIAGNOSTICS_KEY, routeText, trimDiagnosticText, type DiagnosticInput } from "./diagnostics";

const failure = (over: Partial<DiagnosticInput> = {}): DiagnosticInput => ({
  tipo: "conexao",
  severidade: "erro",
  base: "http://127.0.0.11:18080",
  rota: "GET /api/x",
  mensagem: "Sem resposta do tier 1, mesmo repetindo.",
  ...over,
});

const memoryStorage = () => {
  const data = new Map<string, string>();
  return {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    data,
  };
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe("logDiagnostic", () => {
  it("folds ten repeats within 4 s into one entry carrying the last time", () => {
    const storage = memoryStorage();
    const log = createDiagnosticsLog(storage);
    for (let i = 0; i < 10; i++) {
      log.logDiagnostic(failure());
      vi.advanceTimersByTime(400);
    }
    const stored = JSON.parse(storage.data.get(DIAGNOSTICS_KEY)!);
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ repetidos: 10, em: 1_000_000 + 9 * 400 });
  });

  it.each([
    ["6 s apart", 6_000, {}],
    ["another route", 0, { rota: "GET /api/y" }],
    ["another base", 0, { base: "http://127.0.0.12:18080" }],
    ["a status where there was none", 0, { status: 502 }],
    ["another kind", 0, { tipo: "http" }],
  ])("keeps two entries for %s", (_, gap, over) => {
    const log = createDiagnosticsLog(memoryStorage());
    log.logDiagnostic(failure());
    vi.advanceTimersByTime(gap);
    log.logDiagnostic(failure(over));
    expect(log.readDiagnostics()).toHaveLength(2);
    expect(log.readDiagnostics()[0]!.repetidos).toBeUndefined();
  });

  it("keeps the newest 300 entries", () => {
    const log = createDiagnosticsLog(memoryStorage());
    for (let i = 1; i <= 301; i++) log.logDiagnostic(failure({ rota: `GET /api/${i}` }));
    const entries = log.readDiagnostics();
    expect(entries).toHaveLength(300);
    expect(entries[0]!.rota).toBe("GET /api/301");
    expect(entries[299]!.rota).toBe("GET /api/2");
  });

  it("treats an unreadable stored log as empty and replaces it at the next write", () => {
    const storage = memoryStorage();
    storage.setItem(DIAGNOSTICS_KEY, "{not json");
    const log = createDiagnosticsLog(storage);
    expect(log.readDiagnostics()).toEqual([]);
    log.logDiagnostic(failure());
    expect(JSON.parse(storage.data.get(DIAGNOSTICS_KEY)!)).toHaveLength(1);
  });

  it("keeps entries another window wrote since this one last read", () => {
    const storage = memoryStorage();
    const main = createDiagnosticsLog(storage);
    const settings = createDiagnosticsLog(storage);
    main.logDiagnostic(failure({ rota: "GET /api/main-1" }));
    expect(settings.readDiagnostics()).toHaveLength(1);
    main.logDiagnostic(failure({ rota: "GET /api/main-2" }));
    settings.logDiagnostic(failure({ tipo: "teste", severidade: "ok" }));
    expect(main.reloadDiagnostics().map((e) => e.rota ?? e.tipo)).toEqual(["GET /api/x", "GET /api/main-2", "GET /api/main-1"]);
  });

  it("keeps logging in memory when storage refuses the write", () => {
    const log = createDiagnosticsLog({
      getItem: () => null,
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    });
    log.logDiagnostic(failure({ rota: "GET /api/1" }));
    log.logDiagnostic(failure({ rota: "GET /api/2" }));
    expect(log.readDiagnostics().map((e) => e.rota)).toEqual(["GET /api/2", "GET /api/1"]);
  });
});

describe("texts", () => {
  it.each([
    [undefined, undefined],
    ["   \n ", undefined],
    ["  erro  ", "erro"],
    ["a".repeat(800), "a".repeat(800)],
    ["b".repeat(5_000), `${"b".repeat(800)}\n[…]`],
  ])("trimDiagnosticText(%j)", (text, want) => expect(trimDiagnosticText(text)).toBe(want));

  it.each([
    ["GET", "/api/galerias?page=2&q=x", "GET /api/galerias"],
    ["POST", `/${"p".repeat(100)}`, `POST /${"p".repeat(74)}…`],
    ["GET", `/${"p".repeat(75)}`, `GET /${"p".repeat(75)}`],
  ])("routeText(%s, %s)", (method, path, want) => expect(routeText(method, path)).toBe(want));
});
