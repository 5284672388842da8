#!/usr/bin/env node
// B2: the upload queue's refresh queries at 0, 10,000 and 50,000 rows and the insert of 50,000
// rows, on SQLite (sql.js) through the store's own code; see web/src/uploads/queue.bench.ts.
//   node bench/upload/run.mjs
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const run = spawnSync("npx", ["vitest", "bench", "--run", "src/uploads/queue.bench.ts"], { cwd: web, stdio: "inherit" });
process.exit(run.status ?? 1);
