// Types of the in-process fake API (inprocess.mjs) for the page's TypeScript tests.

export type FakeTier = "tier1" | "tier2" | "tier3" | "tier4" | "dashboard" | "storage" | "streaming" | "speedtest" | "midia";

export type FakeSeed = "demo" | "empty";

/**
 * A scripted fault. It applies to the next `times` requests (1 unless given; for ever with
 * `persist`) whose tier, method and path prefix match (each absent one matches all). "refuse"
 * takes the tier off the air until the faults are cleared, whatever it matches. "delay" answers
 * `ms` later; "drop-answer" lets the API do its work and then closes the connection unanswered.
 */
export type FakeFault = {
  action: "refuse" | "close" | "hang" | "status" | "empty" | "non-json" | "header-too-large" | "delay" | "drop-answer";
  tier?: FakeTier | undefined;
  match?: string | undefined;
  method?: string | undefined;
  times?: number | undefined;
  persist?: boolean | undefined;
  /** For "status": the answer's status (500), body (a text, or a value sent as JSON) and type. */
  status?: number | undefined;
  body?: unknown;
  contentType?: string | undefined;
  /** For "delay": how long, in milliseconds (1000). */
  ms?: number | undefined;
};

export type LoggedRequest = {
  seq: number;
  tier: FakeTier;
  method: string;
  path: string;
  query: [string, string][];
  /** Lower-case names. */
  headers: Record<string, string>;
  /** The JSON value; {form: [...]} for a multipart form (files as {name, filename, type, size}); {bytes: n}; a text; or null. */
  body: unknown;
};

/** A record of the world, in the API's own field names. */
export type FakeRecord = Record<string, unknown>;

export type FakeCollection =
  | "tenants" | "users" | "formandos" | "fotografos" | "vendedores" | "agendamentos"
  | "selecoes" | "selecao_fotos" | "produtos" | "selecao_produtos" | "recebimentos" | "parcelas"
  | "kanban_colunas" | "kanban_cards" | "kanban_historico"
  | "entregas" | "entrega_fotos" | "galerias" | "galeria_fotos" | "pedidos" | "pedido_fotos" | "videos"
  | "video_categorias";

/** The knobs of the streaming service fake (POST /streaming on the control API changes them). */
export type FakeStreamingSettings = {
  storageDriver: "s3" | "local";
  maxFilesPerPresign: number | null;
  recipe: { codec: string; segmentSeconds: number; renditions: Record<string, unknown>[] };
  uploadHeaders: Record<string, string>;
  presignMode: "exact" | "missing" | "extra" | "foreign" | "traversal";
  readyAfterPolls: number;
  outcome: "READY" | "FAILED";
};

export type FakeWorld = {
  readonly seed: FakeSeed;
  /** Stored objects of the object storage, by key. */
  readonly objects: Map<string, { bytes: Uint8Array; type: string }>;
  /** How often each uploaded photo was created, by "{kind}:{target}:{file name}". */
  readonly creations: Map<string, number>;
  readonly streaming: { settings: FakeStreamingSettings; videos: Map<string, FakeRecord> };
  /** The support reports received (POST /api/diagnosticos), oldest first. */
  readonly diagnosticos?: { protocolo: string; tenant_id: number; user_id: number; body: Record<string, any> }[];
  now(): Date;
  add(collection: FakeCollection, overrides?: FakeRecord): FakeRecord;
  all(collection: FakeCollection): FakeRecord[];
  get(collection: FakeCollection, id: number | string): FakeRecord | null;
  where(collection: FakeCollection, test: (record: FakeRecord) => boolean): FakeRecord[];
};

/** The login answer's `data`. */
export type FakeSessionData = {
  access_token: string;
  token_type: "Bearer";
  user: { id: number; username: string; name: string; first_name: string; last_name: string; email: string; avatar_url: string | null };
  tenant: { id: number; name: string; code: string };
};

export type FakeFetchInit = {
  method?: string | undefined;
  headers?: HeadersInit | undefined;
  body?: unknown;
  signal?: AbortSignal | null | undefined;
};

export type FakeFetch = (input: string | URL | { url: string }, init?: FakeFetchInit) => Promise<Response>;

export type InProcessApi = {
  /** Takes the place of the page's httpFetch; any address but the fake's hosts is refused. */
  fetch: FakeFetch;
  /** Tier name → base URL (the e2e profile's addresses unless given). */
  readonly bases: Readonly<Record<FakeTier, string>>;
  readonly world: FakeWorld;
  log(tier?: FakeTier): LoggedRequest[];
  clearLog(): void;
  fault(fault: FakeFault | FakeFault[]): void;
  clearFaults(): void;
  /** Moves a QR login on ("latest" is the newest code); approving signs in `user` (the first user by default). */
  qr(code: string, status: "pending" | "scanned" | "approved" | "expired" | "denied", user?: string): { code: string; status: string };
  qrLogins(): { code: string; status: string }[];
  /** A fresh world (and an empty log, no faults). */
  reset(options?: { seed?: FakeSeed; now?: number | string }): void;
  add(collection: FakeCollection, overrides?: FakeRecord): FakeRecord;
  /** A session of the user (default "demo") without the login screen. */
  signIn(user?: string): FakeSessionData;
  /** Changes knobs of the streaming service fake; answers all of them. */
  streaming(knobs?: Partial<FakeStreamingSettings>): FakeStreamingSettings;
  /** The control API of the loopback server, in process. */
  control(method: string, path: string, body?: unknown): { status: number; value: unknown };
};

export function createInProcessApi(options?: {
  seed?: FakeSeed | undefined;
  /** Fixes the world's clock. */
  now?: Date | number | undefined;
  bases?: Partial<Record<FakeTier, string>> | undefined;
}): InProcessApi;
