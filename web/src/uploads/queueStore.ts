// The persistent upload queue: one row per file to send, shared by every window that uploads.
// Windows divide the rows by claiming them one at a time with a conditional update; a claim whose
// window stopped beating is released when a queue is opened (and periodically by the provider).
//
// Two rules beyond the plain protocol keep a photo from being lost or sent twice:
// - a worker's writes are fenced by its claim (patchClaimed): a window whose claim was taken over
//   while it was starved (hidden pages get their timers throttled) cannot mark the row done or
//   failed behind the new owner's back;
// - `seq` is re-read before each batch of inserts, so windows that insert in turn keep arrival order.

import type { SqlDatabase, SqlValue } from "../platform/sql";

export type UploadStatus = "pending" | "resizing" | "uploading" | "done" | "error";
export type TargetKind = "gallery" | "selecao" | "entrega";

export const HELD = "__held__";
const HEARTBEAT_FRESH_MS = 45_000;
const INSTANCE_FORGET_MS = 4 * HEARTBEAT_FRESH_MS;
const CLAIM_ATTEMPTS = 25;
const INSERT_BATCH = 50;

export type QueueMeta = {
  originalSemProcessamento?: boolean;
  replaceFotos?: unknown[];
  selecaoFotoId?: number;
  [key: string]: unknown;
};

export type QueueRow = {
  id: string;
  seq: number;
  clientUploadId: string;
  name: string;
  path?: string | undefined;
  hasBlob: boolean;
  meta?: QueueMeta | undefined;
  targetKind: TargetKind;
  targetId: number;
  targetName: string;
  status: UploadStatus;
  error?: string;
  originalSize: number;
  finalSize?: number;
  resized?: boolean;
  retrying?: number;
  startedAt?: number;
};

/** A row to queue; it goes in as "pending". */
export type NewQueueRow = {
  id: string;
  clientUploadId: string;
  identity: string;
  targetKind: TargetKind;
  targetId: number;
  targetName: string;
  name: string;
  path?: string | undefined;
  hasBlob: boolean;
  meta?: QueueMeta | undefined;
  originalSize: number;
};

/** Only the fields named are written; a field named with `undefined` is cleared. */
export type QueueChanges = Partial<{
  status: UploadStatus;
  error: string | undefined;
  originalSize: number;
  finalSize: number | undefined;
  resized: boolean | undefined;
  retrying: number | undefined;
  startedAt: number | undefined;
}>;

export type QueueCounts = {
  total: number;
  pending: number;
  resizing: number;
  uploading: number;
  done: number;
  error: number;
  held: number;
};

export type HeldTarget = { kind: TargetKind; id: number; nome: string; count: number };
export type TargetRef = { kind: TargetKind; id: number };
/** One row of a target, whatever its status (finished rows included), and whether it is held. */
export type TargetRow = { id: string; status: UploadStatus; held: boolean; meta?: QueueMeta | undefined };

export interface UploadQueueStore {
  readonly instanceId: string;
  init(): Promise<void>;
  insert(scope: string, rows: readonly NewQueueRow[]): Promise<number>;
  patch(id: string, changes: QueueChanges): Promise<void>;
  /** A worker's write: applied only while this window still holds the row's claim. */
  patchClaimed(id: string, changes: QueueChanges): Promise<boolean>;
  remove(id: string): Promise<void>;
  removeMany(scope: string, statuses: readonly UploadStatus[]): Promise<void>;
  claimNext(scope: string): Promise<QueueRow | undefined>;
  release(id: string, changes: QueueChanges): Promise<void>;
  releaseAll(scope: string, statuses: readonly UploadStatus[], changes: QueueChanges): Promise<void>;
  counts(scope: string): Promise<QueueCounts>;
  activeByTarget(scope: string): Promise<Map<string, number>>;
  window(scope: string, limit: number): Promise<QueueRow[]>;
  errors(scope: string, limit: number): Promise<QueueRow[]>;
  ids(scope: string, statuses: readonly UploadStatus[]): Promise<string[]>;
  idsAllScopes(statuses: readonly UploadStatus[]): Promise<string[]>;
  /** With keepOwn, this window's own claims stay (a periodic sweep while it works on them). */
  reclaimAbandoned(scope: string, options?: { keepOwn?: boolean }): Promise<void>;
  heartbeat(): Promise<void>;
  holdPending(scope: string): Promise<void>;
  heldTargets(scope: string): Promise<HeldTarget[]>;
  heldIds(scope: string, target?: TargetRef): Promise<string[]>;
  releaseHeld(scope: string, target?: TargetRef): Promise<void>;
  removeHeld(scope: string, target?: TargetRef): Promise<void>;
  targetRows(scope: string, target: TargetRef): Promise<TargetRow[]>;
}

// ---- identities ----------------------------------------------------------------------------

export function randomId(prefix: "u" | "w"): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === "function") {
    try {
      return c.randomUUID();
    } catch {
      // outside a secure context: fall through
    }
  }
  return `${prefix}${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

export function queueScope(session: {
  user: { id?: number | string | null; username?: string | null };
  tenant: { id: number | string };
}): string {
  const user = session.user.id ?? (session.user.username || undefined) ?? "user";
  return `${session.tenant.id}:${user}`;
}

export function uploadIdentity(kind: TargetKind, targetId: number, file: { path?: string | undefined; name: string; size: number }): string {
  return file.path ? `${kind}:${targetId}:${file.path}` : `${kind}:${targetId}:${file.name.toLocaleLowerCase()}:${file.size}`;
}

// ---- SQLite ----------------------------------------------------------------------------------

// The display reads counts per status and per target several times a second in every window, and
// a queue can hold 50,000 rows: counting them would read the whole scope each time, on the one
// connection that every window's claims and writes wait for. Triggers keep a running tally per
// (scope, target, status, held) instead, so a refresh reads a handful of rows; the tally is rebuilt
// from the rows whenever a queue is opened, which also brings in rows written before it existed.
const NOT_HELD = `claimed_by IS NOT '${HELD}'`;
const HELD_OF = (row: "NEW" | "OLD") => `(${row}.claimed_by IS '${HELD}')`;
const TALLY_KEY = (row: "NEW" | "OLD") =>
  `scope = ${row}.scope AND target_kind = ${row}.target_kind AND target_id = ${row}.target_id AND status = ${row}.status AND held = ${HELD_OF(row)}`;
const TALLY_ADD = `INSERT INTO upload_queue_tally (scope, target_kind, target_id, status, held, n, target_name, first_seq)
 VALUES (NEW.scope, NEW.target_kind, NEW.target_id, NEW.status, ${HELD_OF("NEW")}, 1, NEW.target_name, NEW.seq)
 ON CONFLICT DO UPDATE SET n = n + 1, target_name = min(target_name, excluded.target_name), first_seq = min(first_seq, excluded.first_seq);`;
const TALLY_SUBTRACT = `UPDATE upload_queue_tally SET n = n - 1 WHERE ${TALLY_KEY("OLD")};
 DELETE FROM upload_queue_tally WHERE ${TALLY_KEY("OLD")} AND n <= 0;`;

export const QUEUE_SCHEMA = [
  `CREATE TABLE IF NOT EXISTS upload_queue (id TEXT PRIMARY KEY, scope TEXT NOT NULL, seq INTEGER NOT NULL,
 identity TEXT NOT NULL, client_upload_id TEXT NOT NULL, target_kind TEXT NOT NULL, target_id INTEGER NOT NULL,
 target_name TEXT NOT NULL, name TEXT NOT NULL, path TEXT, has_blob INTEGER NOT NULL DEFAULT 0, meta TEXT,
 status TEXT NOT NULL, error TEXT, original_size INTEGER NOT NULL DEFAULT 0, final_size INTEGER, resized INTEGER,
 retrying INTEGER, started_at INTEGER, claimed_by TEXT, updated_at INTEGER NOT NULL)`,
  "CREATE UNIQUE INDEX IF NOT EXISTS ux_upload_queue_identity ON upload_queue(scope, identity)",
  "CREATE INDEX IF NOT EXISTS ix_upload_queue_pick ON upload_queue(scope, status, seq)",
  // The rows a window may list or claim, in arrival order: a sign-in can hold every row of a
  // queue, and the list and the claim would otherwise step over all of them.
  `CREATE INDEX IF NOT EXISTS ix_upload_queue_free ON upload_queue(scope, status, seq) WHERE ${NOT_HELD}`,
  // Each batch of inserts continues after the highest number of any scope.
  "CREATE INDEX IF NOT EXISTS ix_upload_queue_seq ON upload_queue(seq)",
  // Kept the counts of earlier builds; the tally does it now.
  "DROP INDEX IF EXISTS ix_upload_queue_claim",
  "CREATE TABLE IF NOT EXISTS upload_queue_instances (id TEXT PRIMARY KEY, seen_at INTEGER NOT NULL)",
  `CREATE TABLE IF NOT EXISTS upload_queue_tally (scope TEXT NOT NULL, target_kind TEXT NOT NULL, target_id INTEGER NOT NULL,
 status TEXT NOT NULL, held INTEGER NOT NULL, n INTEGER NOT NULL, target_name TEXT NOT NULL, first_seq INTEGER NOT NULL,
 PRIMARY KEY (scope, target_kind, target_id, status, held)) WITHOUT ROWID`,
  `CREATE TRIGGER IF NOT EXISTS tr_upload_queue_tally_insert AFTER INSERT ON upload_queue BEGIN ${TALLY_ADD} END`,
  `CREATE TRIGGER IF NOT EXISTS tr_upload_queue_tally_delete AFTER DELETE ON upload_queue BEGIN ${TALLY_SUBTRACT} END`,
  `CREATE TRIGGER IF NOT EXISTS tr_upload_queue_tally_update AFTER UPDATE OF scope, target_kind, target_id, status, claimed_by ON upload_queue
 WHEN OLD.scope IS NOT NEW.scope OR OLD.target_kind IS NOT NEW.target_kind OR OLD.target_id IS NOT NEW.target_id
 OR OLD.status IS NOT NEW.status OR ${HELD_OF("OLD")} IS NOT ${HELD_OF("NEW")}
 BEGIN ${TALLY_SUBTRACT} ${TALLY_ADD} END`,
  // One statement, so no write of another window falls between reading the rows and setting the
  // tally; groups that have no rows left were taken out by the triggers.
  `INSERT INTO upload_queue_tally (scope, target_kind, target_id, status, held, n, target_name, first_seq)
 SELECT scope, target_kind, target_id, status, claimed_by IS '${HELD}', COUNT(*), MIN(target_name), MIN(seq) FROM upload_queue WHERE true
 GROUP BY 1, 2, 3, 4, 5
 ON CONFLICT DO UPDATE SET n = excluded.n, target_name = excluded.target_name, first_seq = excluded.first_seq`,
];

type DbRow = {
  id: string;
  seq: number;
  client_upload_id: string;
  name: string;
  path: string | null;
  has_blob: number;
  meta: string | null;
  target_kind: TargetKind;
  target_id: number;
  target_name: string;
  status: UploadStatus;
  error: string | null;
  original_size: number | null;
  final_size: number | null;
  resized: number | null;
  retrying: number | null;
  started_at: number | null;
};

// What a row shows: the columns of DbRow, and not the scope, identity or claim, which every row
// would otherwise carry across to the page.
const ROW_COLUMNS = `id, seq, client_upload_id, name, path, has_blob, meta, target_kind, target_id, target_name, status, error,
 original_size, final_size, resized, retrying, started_at`;
const WINDOW_ORDER: readonly UploadStatus[] = ["uploading", "resizing", "error", "pending"];

function parseMeta(text: string | null): QueueMeta | undefined {
  if (text == null) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as QueueMeta) : undefined;
  } catch {
    return undefined;
  }
}

export function rowFromDb(r: DbRow): QueueRow {
  const row: QueueRow = {
    id: r.id,
    seq: Number(r.seq),
    clientUploadId: r.client_upload_id,
    name: r.name,
    hasBlob: Number(r.has_blob) === 1,
    targetKind: r.target_kind,
    targetId: Number(r.target_id),
    targetName: r.target_name,
    status: r.status,
    originalSize: Number(r.original_size ?? 0),
  };
  if (r.path != null) row.path = r.path;
  const meta = parseMeta(r.meta);
  if (meta) row.meta = meta;
  if (r.error != null) row.error = r.error;
  if (r.final_size != null) row.finalSize = Number(r.final_size);
  if (r.resized != null) row.resized = Number(r.resized) === 1;
  if (r.retrying != null) row.retrying = Number(r.retrying);
  if (r.started_at != null) row.startedAt = Number(r.started_at);
  return row;
}

const COLUMNS: Record<keyof QueueChanges, string> = {
  status: "status",
  error: "error",
  originalSize: "original_size",
  finalSize: "final_size",
  resized: "resized",
  retrying: "retrying",
  startedAt: "started_at",
};

// Numbered parameters for one statement: each value gets the next "$N".
class Params {
  readonly values: SqlValue[] = [];
  add(value: SqlValue): string {
    this.values.push(value);
    return `$${this.values.length}`;
  }
  list(values: readonly SqlValue[]): string {
    return values.map((v) => this.add(v)).join(", ");
  }
}

function setClauses(p: Params, changes: QueueChanges): string[] {
  const sets: string[] = [];
  for (const key of Object.keys(changes) as (keyof QueueChanges)[]) {
    if (!(key in COLUMNS)) continue;
    const value = changes[key];
    const stored = value === undefined ? null : typeof value === "boolean" ? (value ? 1 : 0) : value;
    sets.push(`${COLUMNS[key]} = ${p.add(stored)}`);
  }
  return sets;
}

function targetFilter(p: Params, target?: TargetRef): string {
  return target ? ` AND target_kind = ${p.add(target.kind)} AND target_id = ${p.add(target.id)}` : "";
}

export class SqliteQueueStore implements UploadQueueStore {
  #seq = 0;

  constructor(
    private readonly db: SqlDatabase,
    readonly instanceId: string,
    private readonly now: () => number = Date.now,
  ) {}

  async init(): Promise<void> {
    try {
      await this.db.execute("PRAGMA journal_mode=WAL");
    } catch {
      // the journal mode is an optimisation; the queue works without it
    }
    for (const statement of QUEUE_SCHEMA) await this.db.execute(statement);
    this.#seq = await this.maxSeq();
    await this.heartbeat();
  }

  private async maxSeq(): Promise<number> {
    const [row] = await this.db.select<{ m: number | null }>("SELECT MAX(seq) AS m FROM upload_queue");
    return Number(row?.m ?? 0);
  }

  async insert(scope: string, rows: readonly NewQueueRow[]): Promise<number> {
    let inserted = 0;
    for (let start = 0; start < rows.length; start += INSERT_BATCH) {
      // Another window may have numbered rows since: continue after the highest.
      this.#seq = Math.max(this.#seq, await this.maxSeq());
      const p = new Params();
      const now = this.now();
      const tuples = rows.slice(start, start + INSERT_BATCH).map((r) => {
        this.#seq += 1;
        return `(${p.list([
          r.id,
          scope,
          this.#seq,
          r.identity,
          r.clientUploadId,
          r.targetKind,
          r.targetId,
          r.targetName,
          r.name,
          r.path ?? null,
          r.hasBlob ? 1 : 0,
          r.meta === undefined ? null : JSON.stringify(r.meta),
          "pending",
          r.originalSize,
          now,
        ])})`;
      });
      const result = await this.db.execute(
        `INSERT INTO upload_queue (id, scope, seq, identity, client_upload_id, target_kind, target_id, target_name,
 name, path, has_blob, meta, status, original_size, updated_at) VALUES ${tuples.join(", ")} ON CONFLICT DO NOTHING`,
        p.values,
      );
      inserted += result.rowsAffected;
    }
    return inserted;
  }

  // Writes the named fields; with `fenced`, only while this window still holds the row's claim.
  private async write(id: string, changes: QueueChanges, fenced: boolean): Promise<number> {
    const p = new Params();
    const sets = setClauses(p, changes);
    sets.push(`updated_at = ${p.add(this.now())}`);
    const fence = fenced ? ` AND claimed_by = ${p.add(this.instanceId)}` : "";
    const result = await this.db.execute(`UPDATE upload_queue SET ${sets.join(", ")} WHERE id = ${p.add(id)}${fence}`, p.values);
    return result.rowsAffected;
  }

  async patch(id: string, changes: QueueChanges): Promise<void> {
    await this.write(id, changes, false);
  }

  async patchClaimed(id: string, changes: QueueChanges): Promise<boolean> {
    return (await this.write(id, changes, true)) > 0;
  }

  async remove(id: string): Promise<void> {
    await this.db.execute("DELETE FROM upload_queue WHERE id = $1", [id]);
  }

  async removeMany(scope: string, statuses: readonly UploadStatus[]): Promise<void> {
    if (statuses.length === 0) return;
    const p = new Params();
    await this.db.execute(`DELETE FROM upload_queue WHERE scope = ${p.add(scope)} AND status IN (${p.list(statuses)})`, p.values);
  }

  async claimNext(scope: string): Promise<QueueRow | undefined> {
    for (let attempt = 0; attempt < CLAIM_ATTEMPTS; attempt++) {
      const [candidate] = await this.db.select<DbRow>(
        // (The held test is implied by the NULL one; spelled out, it lets the free rows' index serve.)
        `SELECT ${ROW_COLUMNS} FROM upload_queue WHERE scope = $1 AND status = 'pending' AND ${NOT_HELD} AND claimed_by IS NULL ORDER BY seq LIMIT 1`,
        [scope],
      );
      if (!candidate) return undefined;
      const result = await this.db.execute(
        "UPDATE upload_queue SET claimed_by = $1, updated_at = $2 WHERE id = $3 AND claimed_by IS NULL AND status = 'pending'",
        [this.instanceId, this.now(), candidate.id],
      );
      if (result.rowsAffected === 1) return rowFromDb(candidate);
    }
    return undefined;
  }

  async release(id: string, changes: QueueChanges): Promise<void> {
    const p = new Params();
    const sets = [...setClauses(p, changes), "claimed_by = NULL", `updated_at = ${p.add(this.now())}`];
    await this.db.execute(`UPDATE upload_queue SET ${sets.join(", ")} WHERE id = ${p.add(id)}`, p.values);
  }

  async releaseAll(scope: string, statuses: readonly UploadStatus[], changes: QueueChanges): Promise<void> {
    if (statuses.length === 0) return;
    const p = new Params();
    const sets = [...setClauses(p, changes), "claimed_by = NULL", `updated_at = ${p.add(this.now())}`];
    await this.db.execute(
      `UPDATE upload_queue SET ${sets.join(", ")} WHERE scope = ${p.add(scope)} AND status IN (${p.list(statuses)})`,
      p.values,
    );
  }

  async counts(scope: string): Promise<QueueCounts> {
    const groups = await this.db.select<{ status: UploadStatus; held: number; n: number }>(
      "SELECT status, held, SUM(n) AS n FROM upload_queue_tally WHERE scope = $1 GROUP BY status, held",
      [scope],
    );
    const counts: QueueCounts = { total: 0, pending: 0, resizing: 0, uploading: 0, done: 0, error: 0, held: 0 };
    for (const g of groups) {
      const n = Number(g.n);
      counts.total += n;
      if (Number(g.held) === 1) counts.held += n;
      else if (g.status in counts) counts[g.status] += n;
    }
    return counts;
  }

  async activeByTarget(scope: string): Promise<Map<string, number>> {
    const rows = await this.db.select<{ target_kind: string; target_id: number; n: number }>(
      `SELECT target_kind, target_id, SUM(n) AS n FROM upload_queue_tally
 WHERE scope = $1 AND status IN ('pending', 'resizing', 'uploading') AND held = 0 GROUP BY target_kind, target_id`,
      [scope],
    );
    return new Map(rows.map((r) => [`${r.target_kind}:${r.target_id}`, Number(r.n)]));
  }

  // The list shows what is being sent, then failures, then what waits, each in arrival order. The
  // tally says how many rows of each status the list takes, so each status is read as one run of
  // the free rows' index that stops where the list does: sorting every row that is not done, or
  // even merging a full run of each status, would cost a refresh several times the rows it shows.
  async window(scope: string, limit: number): Promise<QueueRow[]> {
    const tally = await this.db.select<{ status: UploadStatus; n: number }>(
      "SELECT status, SUM(n) AS n FROM upload_queue_tally WHERE scope = $1 AND held = 0 GROUP BY status",
      [scope],
    );
    const count = new Map(tally.map((t) => [t.status, Number(t.n)]));
    let left = limit;
    const runs: Promise<DbRow[]>[] = [];
    for (const status of WINDOW_ORDER) {
      const take = Math.min(left, count.get(status) ?? 0);
      if (take <= 0) continue;
      left -= take;
      runs.push(
        this.db.select<DbRow>(`SELECT ${ROW_COLUMNS} FROM upload_queue WHERE scope = $1 AND status = $2 AND ${NOT_HELD} ORDER BY seq LIMIT $3`, [
          scope,
          status,
          take,
        ]),
      );
    }
    return (await Promise.all(runs)).flat().map(rowFromDb);
  }

  async errors(scope: string, limit: number): Promise<QueueRow[]> {
    const rows = await this.db.select<DbRow>(
      `SELECT ${ROW_COLUMNS} FROM upload_queue WHERE scope = $1 AND status = 'error' ORDER BY seq LIMIT $2`,
      [scope, limit],
    );
    return rows.map(rowFromDb);
  }

  async ids(scope: string, statuses: readonly UploadStatus[]): Promise<string[]> {
    if (statuses.length === 0) return [];
    const p = new Params();
    const rows = await this.db.select<{ id: string }>(
      `SELECT id FROM upload_queue WHERE scope = ${p.add(scope)} AND status IN (${p.list(statuses)}) ORDER BY seq`,
      p.values,
    );
    return rows.map((r) => r.id);
  }

  async idsAllScopes(statuses: readonly UploadStatus[]): Promise<string[]> {
    if (statuses.length === 0) return [];
    const p = new Params();
    const rows = await this.db.select<{ id: string }>(`SELECT id FROM upload_queue WHERE status IN (${p.list(statuses)})`, p.values);
    return rows.map((r) => r.id);
  }

  async reclaimAbandoned(scope: string, options: { keepOwn?: boolean } = {}): Promise<void> {
    const now = this.now();
    const own = options.keepOwn ? "(claimed_by != $3 AND" : "(claimed_by = $3 OR";
    await this.db.execute(
      `UPDATE upload_queue SET status = CASE WHEN status IN ('resizing', 'uploading') THEN 'pending' ELSE status END,
 claimed_by = NULL, retrying = NULL, updated_at = $1
 WHERE scope = $2 AND claimed_by IS NOT NULL AND claimed_by != '${HELD}'
 AND ${own} claimed_by NOT IN (SELECT id FROM upload_queue_instances WHERE seen_at >= $4))`,
      [now, scope, this.instanceId, now - HEARTBEAT_FRESH_MS],
    );
    await this.db.execute("DELETE FROM upload_queue_instances WHERE seen_at < $1", [now - INSTANCE_FORGET_MS]);
  }

  async heartbeat(): Promise<void> {
    await this.db.execute(
      "INSERT INTO upload_queue_instances (id, seen_at) VALUES ($1, $2) ON CONFLICT(id) DO UPDATE SET seen_at = excluded.seen_at",
      [this.instanceId, this.now()],
    );
  }

  async holdPending(scope: string): Promise<void> {
    await this.db.execute(
      `UPDATE upload_queue SET claimed_by = '${HELD}', updated_at = $1 WHERE scope = $2 AND status = 'pending' AND claimed_by IS NULL`,
      [this.now(), scope],
    );
  }

  // In the order the targets were first queued.
  async heldTargets(scope: string): Promise<HeldTarget[]> {
    const rows = await this.db.select<{ kind: TargetKind; id: number; nome: string | null; count: number }>(
      `SELECT target_kind AS kind, target_id AS id, target_name AS nome, n AS count FROM upload_queue_tally
 WHERE scope = $1 AND status = 'pending' AND held = 1 ORDER BY first_seq`,
      [scope],
    );
    return rows.map((r) => ({ kind: r.kind, id: Number(r.id), nome: r.nome ? r.nome : `#${r.id}`, count: Number(r.count) }));
  }

  async targetRows(scope: string, target: TargetRef): Promise<TargetRow[]> {
    const p = new Params();
    const rows = await this.db.select<{ id: string; status: UploadStatus; held: number; meta: string | null }>(
      `SELECT id, status, claimed_by IS '${HELD}' AS held, meta FROM upload_queue WHERE scope = ${p.add(scope)}${targetFilter(p, target)} ORDER BY seq`,
      p.values,
    );
    return rows.map((r) => ({ id: r.id, status: r.status, held: Number(r.held) === 1, meta: parseMeta(r.meta) }));
  }

  async heldIds(scope: string, target?: TargetRef): Promise<string[]> {
    const p = new Params();
    const rows = await this.db.select<{ id: string }>(
      `SELECT id FROM upload_queue WHERE scope = ${p.add(scope)} AND claimed_by = '${HELD}'${targetFilter(p, target)} ORDER BY seq`,
      p.values,
    );
    return rows.map((r) => r.id);
  }

  async releaseHeld(scope: string, target?: TargetRef): Promise<void> {
    const p = new Params();
    const now = p.add(this.now());
    await this.db.execute(
      `UPDATE upload_queue SET claimed_by = NULL, updated_at = ${now} WHERE scope = ${p.add(scope)} AND claimed_by = '${HELD}'${targetFilter(p, target)}`,
      p.values,
    );
  }

  async removeHeld(scope: string, target?: TargetRef): Promise<void> {
    const p = new Params();
    await this.db.execute(
      `DELETE FROM upload_queue WHERE scope = ${p.add(scope)} AND claimed_by = '${HELD}'${targetFilter(p, target)}`,
      p.values,
    );
  }
}
