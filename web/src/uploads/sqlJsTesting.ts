// Test support: a real SQLite (sql.js) behind the execute/select interface of the sql plugin, and
// the plugin's commands on a fake desktop, so the queue's own SQL runs in Vitest.

import initSqlJs, { type Database } from "sql.js";
import type { SqlDatabase, SqlValue } from "../platform/sql";
import type { FakeDesktop } from "../testing/fakeHost";

let sql: Promise<Awaited<ReturnType<typeof initSqlJs>>> | undefined;
export const sqlJs = () => (sql ??= initSqlJs());

// Mirrors the plugin: "$N" values, each one used, one statement per call.
export function sqlAdapter(db: Database): SqlDatabase {
  const bind = (query: string, values: readonly SqlValue[]) => {
    const named: Record<string, string | number | null> = {};
    values.forEach((v, i) => {
      if (!new RegExp(`\\$${i + 1}(?!\\d)`).test(query)) throw new Error(`value ${i + 1} is not used by the query`);
      named[`$${i + 1}`] = typeof v === "boolean" ? (v ? 1 : 0) : v;
    });
    const stmt = db.prepare(query);
    stmt.bind(named);
    return stmt;
  };
  return {
    async execute(query, values = []) {
      const stmt = bind(query, values);
      while (stmt.step());
      stmt.free();
      return { rowsAffected: db.getRowsModified(), lastInsertId: 0 };
    },
    async select<T>(query: string, values: readonly SqlValue[] = []) {
      const stmt = bind(query, values);
      const rows: T[] = [];
      while (stmt.step()) rows.push(stmt.getAsObject() as T);
      stmt.free();
      return rows;
    },
    close: async () => true,
  };
}

/** The sql plugin on a fake desktop: every window that loads a name shares one database. */
export async function installSqlPlugin(desktop: FakeDesktop): Promise<Database> {
  const db = new (await sqlJs()).Database();
  const adapter = sqlAdapter(db);
  desktop.handle("plugin:sql|load", (args) => args.db);
  desktop.handle("plugin:sql|execute", (args) => adapter.execute(String(args.query), args.values as SqlValue[]));
  desktop.handle("plugin:sql|select", (args) => adapter.select(String(args.query), args.values as SqlValue[]));
  desktop.handle("plugin:sql|close", () => true);
  return db;
}
