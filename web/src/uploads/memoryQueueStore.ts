// The queue in this window's memory, for when SQLite cannot be used: the same operations, rows
// that live as long as the window.

import {
  HELD,
  type HeldTarget,
  type NewQueueRow,
  type QueueChanges,
  type QueueCounts,
  type QueueRow,
  type TargetRef,
  type TargetRow,
  type UploadQueueStore,
  type UploadStatus,
} from "./queueStore";

type MemRow = QueueRow & { scope: string; identity: string; claimedBy: string | null };

const WINDOW_ORDER: Record<UploadStatus, number> = { uploading: 0, resizing: 1, error: 2, pending: 3, done: 4 };

function apply(row: MemRow, changes: QueueChanges): void {
  for (const [key, value] of Object.entries(changes) as [keyof QueueChanges, unknown][]) {
    if (value === undefined) delete (row as Partial<QueueRow>)[key];
    else (row as Record<string, unknown>)[key] = value;
  }
}

function publicRow(row: MemRow): QueueRow {
  const { scope: _s, identity: _i, claimedBy: _c, ...rest } = row;
  return { ...rest };
}

export class MemoryQueueStore implements UploadQueueStore {
  #rows: MemRow[] = [];
  #seq = 0;

  constructor(readonly instanceId: string) {}

  async init(): Promise<void> {}

  async insert(scope: string, rows: readonly NewQueueRow[]): Promise<number> {
    let inserted = 0;
    for (const r of rows) {
      this.#seq += 1;
      if (this.#rows.some((x) => x.scope === scope && x.identity === r.identity)) continue;
      const row: MemRow = {
        id: r.id,
        seq: this.#seq,
        clientUploadId: r.clientUploadId,
        name: r.name,
        hasBlob: r.hasBlob,
        targetKind: r.targetKind,
        targetId: r.targetId,
        targetName: r.targetName,
        status: "pending",
        originalSize: r.originalSize,
        scope,
        identity: r.identity,
        claimedBy: null,
      };
      if (r.path) row.path = r.path;
      if (r.meta) row.meta = r.meta;
      this.#rows.push(row);
      inserted += 1;
    }
    return inserted;
  }

  #find(id: string) {
    return this.#rows.find((r) => r.id === id);
  }

  #of(scope: string, held?: boolean) {
    return this.#rows.filter((r) => r.scope === scope && (held === undefined || (r.claimedBy === HELD) === held));
  }

  async patch(id: string, changes: QueueChanges): Promise<void> {
    const row = this.#find(id);
    if (row) apply(row, changes);
  }

  async patchClaimed(id: string, changes: QueueChanges): Promise<boolean> {
    const row = this.#find(id);
    if (!row || row.claimedBy !== this.instanceId) return false;
    apply(row, changes);
    return true;
  }

  async remove(id: string): Promise<void> {
    this.#rows = this.#rows.filter((r) => r.id !== id);
  }

  async removeMany(scope: string, statuses: readonly UploadStatus[]): Promise<void> {
    this.#rows = this.#rows.filter((r) => !(r.scope === scope && statuses.includes(r.status)));
  }

  async claimNext(scope: string): Promise<QueueRow | undefined> {
    const row = this.#of(scope)
      .filter((r) => r.status === "pending" && r.claimedBy === null)
      .sort((a, b) => a.seq - b.seq)[0];
    if (!row) return undefined;
    row.claimedBy = this.instanceId;
    return publicRow(row);
  }

  async release(id: string, changes: QueueChanges): Promise<void> {
    const row = this.#find(id);
    if (!row) return;
    apply(row, changes);
    row.claimedBy = null;
  }

  async releaseAll(scope: string, statuses: readonly UploadStatus[], changes: QueueChanges): Promise<void> {
    for (const row of this.#of(scope).filter((r) => statuses.includes(r.status))) {
      apply(row, changes);
      row.claimedBy = null;
    }
  }

  async counts(scope: string): Promise<QueueCounts> {
    const counts: QueueCounts = { total: 0, pending: 0, resizing: 0, uploading: 0, done: 0, error: 0, held: 0 };
    for (const row of this.#of(scope)) {
      counts.total += 1;
      if (row.claimedBy === HELD) counts.held += 1;
      else counts[row.status] += 1;
    }
    return counts;
  }

  async activeByTarget(scope: string): Promise<Map<string, number>> {
    const map = new Map<string, number>();
    for (const row of this.#of(scope, false)) {
      if (row.status !== "pending" && row.status !== "resizing" && row.status !== "uploading") continue;
      const key = `${row.targetKind}:${row.targetId}`;
      map.set(key, (map.get(key) ?? 0) + 1);
    }
    return map;
  }

  async window(scope: string, limit: number): Promise<QueueRow[]> {
    return this.#of(scope, false)
      .filter((r) => r.status !== "done")
      .sort((a, b) => WINDOW_ORDER[a.status] - WINDOW_ORDER[b.status] || a.seq - b.seq)
      .slice(0, limit)
      .map(publicRow);
  }

  async errors(scope: string, limit: number): Promise<QueueRow[]> {
    return this.#of(scope)
      .filter((r) => r.status === "error")
      .sort((a, b) => a.seq - b.seq)
      .slice(0, limit)
      .map(publicRow);
  }

  async ids(scope: string, statuses: readonly UploadStatus[]): Promise<string[]> {
    return this.#of(scope)
      .filter((r) => statuses.includes(r.status))
      .sort((a, b) => a.seq - b.seq)
      .map((r) => r.id);
  }

  async idsAllScopes(statuses: readonly UploadStatus[]): Promise<string[]> {
    return this.#rows.filter((r) => statuses.includes(r.status)).map((r) => r.id);
  }

  async reclaimAbandoned(scope: string, options: { keepOwn?: boolean } = {}): Promise<void> {
    // Every claim of the twin is this window's own.
    if (options.keepOwn) return;
    for (const row of this.#of(scope)) {
      if (row.claimedBy === null || row.claimedBy === HELD) continue;
      row.claimedBy = null;
      delete row.retrying;
      if (row.status === "resizing" || row.status === "uploading") row.status = "pending";
    }
  }

  async heartbeat(): Promise<void> {}

  async holdPending(scope: string): Promise<void> {
    for (const row of this.#of(scope)) if (row.status === "pending" && row.claimedBy === null) row.claimedBy = HELD;
  }

  #heldOf(scope: string, target?: TargetRef) {
    return this.#of(scope, true)
      .filter((r) => !target || (r.targetKind === target.kind && r.targetId === target.id))
      .sort((a, b) => a.seq - b.seq);
  }

  async heldTargets(scope: string): Promise<HeldTarget[]> {
    const groups = new Map<string, HeldTarget>();
    for (const row of this.#heldOf(scope)) {
      const key = `${row.targetKind}:${row.targetId}`;
      const group = groups.get(key);
      if (!group) groups.set(key, { kind: row.targetKind, id: row.targetId, nome: row.targetName, count: 1 });
      else {
        group.count += 1;
        if (row.targetName < group.nome) group.nome = row.targetName;
      }
    }
    return [...groups.values()].map((g) => ({ ...g, nome: g.nome ? g.nome : `#${g.id}` }));
  }

  async heldIds(scope: string, target?: TargetRef): Promise<string[]> {
    return this.#heldOf(scope, target).map((r) => r.id);
  }

  async targetRows(scope: string, target: TargetRef): Promise<TargetRow[]> {
    return this.#of(scope)
      .filter((r) => r.targetKind === target.kind && r.targetId === target.id)
      .sort((a, b) => a.seq - b.seq)
      .map((r) => ({ id: r.id, status: r.status, held: r.claimedBy === HELD, meta: r.meta }));
  }

  async releaseHeld(scope: string, target?: TargetRef): Promise<void> {
    for (const row of this.#heldOf(scope, target)) row.claimedBy = null;
  }

  async removeHeld(scope: string, target?: TargetRef): Promise<void> {
    const ids = new Set(this.#heldOf(scope, target).map((r) => r.id));
    this.#rows = this.#rows.filter((r) => !ids.has(r.id));
  }
}
