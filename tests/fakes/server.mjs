#!/usr/bin/env node
// The fakes process: one Node process with several loopback listeners, each serving one fake
// peer, plus a control listener through which tests read request logs and script faults.
//
//   node server.mjs --config fakes.json
//   node server.mjs --listen pages=127.0.0.1:0:static [--listen nas=127.0.0.1:0:synology:createSynology]
//
// The configuration: {"control": {"host", "port"}, "listeners": [{"name", "host", "port", "peer",
// "factory", "tls", "options"}]}. A peer is the module peers/<peer>.mjs; its export named by
// "factory" (the default export when none is named) is called with the options and gives a handler
// (req, res, ctx), or an object whose `handler` is one. Every address must lie in 127.0.0.0/8.
//
// Once everything listens, one JSON line goes to standard output:
//   {"control": "http://127.0.0.1:P", "listeners": {"<name>": "http://host:port", ...}}
// The process ends when its standard input closes.
//
// Control routes: GET /listeners; GET|DELETE /log/<name>; GET|POST|DELETE /faults/<name> (the
// fault records of lib/fake-http.mjs).

import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startFake, sendJson } from "./lib/fake-http.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

export function isLoopback(host) {
  const parts = host.split(".");
  return parts.length === 4 && parts[0] === "127" && parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255);
}

export function parseArgs(argv) {
  const config = { control: { host: "127.0.0.1", port: 0 }, listeners: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--config") Object.assign(config, JSON.parse(fs.readFileSync(argv[++i], "utf8")));
    else if (argv[i] === "--control-port") config.control.port = Number(argv[++i]);
    else if (argv[i] === "--listen") {
      const [name, rest] = argv[++i].split("=");
      const [host, port, peer, factory] = rest.split(":");
      config.listeners.push({ name, host, port: Number(port), peer, factory });
    } else throw new Error(`unknown argument ${argv[i]}`);
  }
  return config;
}

export async function startFakes(config) {
  for (const l of [config.control, ...config.listeners]) {
    if (!isLoopback(l.host ?? "127.0.0.1")) throw new Error(`refusing a non-loopback address: ${l.host}`);
  }
  const fakes = new Map();
  for (const l of config.listeners) {
    const module = await import(pathToFileURL(path.join(here, "peers", `${l.peer}.mjs`)).href);
    const factory = module[l.factory ?? "default"];
    if (typeof factory !== "function") throw new Error(`peers/${l.peer}.mjs exports no ${l.factory ?? "default"} factory`);
    const made = await factory(l.options ?? {});
    const handler = typeof made === "function" ? made : made.handler;
    fakes.set(l.name, await startFake({ name: l.name, host: l.host, port: l.port, tls: l.tls ?? null, handler }));
  }
  const control = http.createServer((req, res) => {
    // A connection per call: a kept-alive one could close for idleness just as a call is sent on it.
    res.setHeader("connection", "close");
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const [, kind, name] = new URL(req.url, "http://control").pathname.split("/");
      if (kind === "listeners") return sendJson(res, 200, Object.fromEntries([...fakes].map(([n, f]) => [n, f.base])));
      const fake = fakes.get(name);
      if (!fake) return sendJson(res, 404, { message: `no listener ${name}` });
      if (kind === "log") {
        if (req.method === "DELETE") fake.log.length = 0;
        return sendJson(res, 200, fake.log);
      }
      if (kind === "faults") {
        if (req.method === "POST") for (const f of [].concat(JSON.parse(Buffer.concat(chunks).toString() || "[]"))) fake.addFault(f);
        if (req.method === "DELETE") fake.faults.length = 0;
        return sendJson(res, 200, fake.faults);
      }
      sendJson(res, 404, { message: "unknown control route" });
    });
  });
  await new Promise((resolve) => control.listen(config.control.port, config.control.host, resolve));
  return {
    control: `http://${config.control.host}:${control.address().port}`,
    listeners: Object.fromEntries([...fakes].map(([n, f]) => [n, f.base])),
    fakes,
    close: async () => {
      control.close();
      await Promise.all([...fakes.values()].map((f) => f.close()));
    },
  };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const running = await startFakes(parseArgs(process.argv.slice(2)));
  process.stdout.write(JSON.stringify({ control: running.control, listeners: running.listeners }) + "\n");
  process.stdin.on("end", () => running.close().then(() => process.exit(0)));
  process.stdin.resume();
}
