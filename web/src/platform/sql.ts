// The sql plugin: the page's SQLite databases in the application's data folder. Every window that
// loads a name shares one native connection; statements run one at a time on it. Values are always
// passed separately from the SQL ("$1", "$2", ... or "?"), never spliced into the query text.

import type { Core } from "./core";

export type SqlValue = string | number | boolean | null;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface SqlDatabase {
  execute(query: string, values?: readonly SqlValue[]): Promise<ExecuteResult>;
  select<T = Record<string, unknown>>(query: string, values?: readonly SqlValue[]): Promise<T[]>;
  close(): Promise<boolean>;
}

// Opens (or joins) the database named "sqlite:<file name>". Rejects with the native message when
// the name is refused or the file cannot be opened.
export async function loadDatabase(core: Core, name: string): Promise<SqlDatabase> {
  const db = await core.invokePlugin<string>("sql", "load", { db: name });
  return {
    execute: (query, values = []) => core.invokePlugin<ExecuteResult>("sql", "execute", { db, query, values }),
    select: <T,>(query: string, values: readonly SqlValue[] = []) =>
      core.invokePlugin<T[]>("sql", "select", { db, query, values }),
    close: () => core.invokePlugin<boolean>("sql", "close", { db }),
  };
}
