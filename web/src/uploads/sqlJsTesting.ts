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
    // SQLite numbers "$N" parameters in the order of their first appearance; binding an array in
    // that order spares sql.js a lookup of every name among all the others (a batch insert has
    // hundreds).
    const order = [...new Set([...query.matchAll(/\$(\d+)/g)].map((m) => Number(m[1])))];
    const used = new Set(order);
    values.forEach((_, i) => {
      if (!used.has(i + 1)) throw new Error(`value ${i + 1} is not used by the query`);
    });
    const stmt = db.prepare(query);
    stmt.bind(order.map((n) => {
      const v = values[n - 1];
      if (v === undefined) throw new Error(`the query needs value ${n}`);
      return typeof v === "boolean" ? (v ? 1 : 0) : v;
    }));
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
      // getAsObject() reads the column names again for every row, which costs a benchmark more
      // than the query.
      const names = stmt.getColumnNames();
      while (stmt.step()) {
        const values = stmt.get();
        rows.push(Object.fromEntries(names.map((name, i) => [name, values[i]])) as T);
      }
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
