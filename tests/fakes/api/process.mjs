// Starts tests/fakes/api-server.mjs as a child process for end-to-end suites and the sandbox, and
// drives it through its control port. The fixed e2e addresses can serve one process at a time:
// suites that start it on them must not run side by side (a CTest RESOURCE_LOCK).

import { spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const server = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "api-server.mjs");

/** args: extra command-line arguments of api-server.mjs, e.g. ["--seed", "empty"]. */
export async function spawnApiServer(args = []) {
  const child = spawn(process.execPath, [server, ...args], { stdio: ["pipe", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const hello = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(JSON.parse(text.split("\n")[0]));
    });
    child.once("exit", (code) => reject(new Error(`the fake API ended before it listened (${code})`)));
  });

  const control = async (method, route, body) => {
    const res = await fetch(hello.control + route, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
    const value = await res.json();
    if (!res.ok) throw new Error(`control ${method} ${route}: ${value.message}`);
    return value;
  };

  return {
    ...hello,
    /** The control port's base URL, for programs of their own (control below calls it). */
    controlUrl: hello.control,
    control,
    log: (tier) => control("GET", tier ? `/log?tier=${tier}` : "/log"),
    clearLog: () => control("DELETE", "/log"),
    fault: (fault) => control("POST", "/faults", fault),
    clearFaults: () => control("DELETE", "/faults"),
    qr: (code, status, user) => control("POST", `/qr/${encodeURIComponent(code)}`, { status, ...(user ? { user } : {}) }),
    world: (collection) => control("GET", `/world/${collection}`),
    add: (collection, records) => control("POST", `/world/${collection}`, records),
    streaming: (knobs) => control("POST", "/streaming", knobs),
    speedTest: (knobs) => control("POST", "/speedtest", knobs),
    stop: () => {
      child.stdin.end();
      return exited;
    },
  };
}
