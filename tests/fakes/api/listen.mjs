// The fake business API on loopback sockets: one listener per tier host (the four API tiers, the
// dashboard, and object storage over HTTPS with a test certificate authority), plus a control
// listener for the control API of core.mjs. A "refuse" fault takes a tier's listener off the air
// until the faults are cleared, so connections to it are really refused.

import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import { makeCertificates } from "../lib/certs.mjs";
import { control } from "./core.mjs";
import { speedTestListener } from "./speedtest.mjs";

const CORS = {
  "access-control-allow-origin": "*",
  "access-control-allow-headers": "Accept, Authorization, Content-Type, X-Tenant-Id, X-Idempotency-Key",
};

export function isLoopback(host) {
  if (host === "localhost" || host.endsWith(".localhost")) return true;
  const parts = host.split(".");
  return parts.length === 4 && parts[0] === "127" && parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255);
}

const isIp = (host) => /^\d+\.\d+\.\d+\.\d+$/.test(host);
// Names under .localhost are the loopback's own (clients resolve them to 127.0.0.1 themselves).
const listenHost = (host) => (isIp(host) ? host : "127.0.0.1");

// The request's body, read under a body fault (see BODY_FAULTS in core.mjs); null when the fault
// ended the connection or left it stalled.
function readBody(req, fault) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let received = 0;
    let ended = false;
    const total = Number(req.headers["content-length"] ?? 0);
    const cut = fault?.afterBytes ?? Math.max(1, Math.floor(total / 2));
    const stop = () => {
      ended = true;
      req.removeAllListeners("data");
      resolve(null);
    };
    req.on("data", (chunk) => {
      if (ended) return;
      chunks.push(chunk);
      received += chunk.length;
      if (fault?.action === "reset" && received >= cut) {
        req.socket.destroy();
        return stop();
      }
      if (fault?.action === "stall" && received >= cut) {
        req.pause();
        if (fault.ms !== undefined) setTimeout(() => req.socket.destroy(), fault.ms);
        return stop();
      }
      if (fault?.action === "throttle") {
        // One budget for every request the fault meets, as on a shared link.
        fault.clock = Math.max(fault.clock ?? 0, Date.now()) + (chunk.length / fault.bytesPerSecond) * 1000;
        const wait = fault.clock - Date.now();
        if (wait > 0) {
          req.pause();
          setTimeout(() => req.resume(), wait);
        }
      }
    });
    req.on("end", () => {
      if (!ended) resolve(Buffer.concat(chunks));
    });
    req.on("error", (error) => (ended ? undefined : reject(error)));
  });
}

async function readRequest(req, fault) {
  const bytes = await readBody(req, fault);
  if (bytes === null) return null;
  if (bytes.length === 0) return {};
  const type = req.headers["content-type"] ?? "";
  if (type.startsWith("multipart/form-data")) {
    const form = [];
    for (const [name, value] of await new Response(bytes, { headers: { "content-type": type } }).formData()) {
      if (typeof value === "string") form.push({ name, value });
      else form.push({ name, filename: value.name, type: value.type, size: value.size, bytes: new Uint8Array(await value.arrayBuffer()) });
    }
    return { form };
  }
  if (/json|^text\/|x-www-form-urlencoded/.test(type)) return { text: bytes.toString("utf8") };
  return { bytes: new Uint8Array(bytes) };
}

function listenOn(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      server.off("error", reject);
      resolve(server.address().port);
    });
  });
}

/** One tier's listener, which can go off the air and come back on the same port. */
function tierListener(api, tier, url, tls) {
  const sockets = new Set();
  let port = Number(url.port || (url.protocol === "https:" ? 443 : 80));
  let listening = false;
  let changing = Promise.resolve();

  const onRequest = async (req, res) => {
    // A page that uses the webview's own fetch (a browser during development) asks first; the
    // answer is the transport's business, not the API's, so it is neither logged nor faulted.
    if (req.method === "OPTIONS" && req.headers["access-control-request-method"]) {
      res.writeHead(204, { ...CORS, "access-control-allow-methods": "GET, POST, PUT, DELETE", "access-control-max-age": "600" });
      return res.end();
    }
    const target = new URL(req.url, "http://fake");
    const body = await readRequest(req, api.takeBodyFault(tier, req.method, target.pathname)).catch(() => null);
    if (body === null) return;
    const outcome = await api.handle(tier, { method: req.method, path: target.pathname, query: target.searchParams, headers: req.headers, body });
    if (outcome.kind === "refuse" || outcome.kind === "close") return req.socket.destroy();
    if (outcome.kind === "hang") return;  // never answers; the socket ends with the client or the listener
    const payload = typeof outcome.body === "string" ? Buffer.from(outcome.body, "utf8") : Buffer.from(outcome.body);
    res.writeHead(outcome.status, { ...CORS, "content-type": outcome.type, "content-length": payload.length });
    res.end(payload);
  };
  const server = tls ? https.createServer({ cert: fs.readFileSync(tls.cert), key: fs.readFileSync(tls.key) }, onRequest) : http.createServer(onRequest);
  server.on(tls ? "secureConnection" : "connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  server.keepAliveTimeout = 60_000;

  const dropSockets = () => {
    for (const s of sockets) s.destroy();
  };
  const up = async () => {
    if (listening) return;
    port = await listenOn(server, port, listenHost(url.hostname));
    listening = true;
  };
  const down = () => new Promise((resolve) => {
    if (!listening) return resolve();
    listening = false;
    server.close(() => resolve());
    dropSockets();
  });

  return {
    tier,
    get base() {
      return `${url.protocol}//${url.hostname}:${port}`;
    },
    up,
    /** Follows the faults: off the air while a refusal names this tier. */
    follow() {
      changing = changing.then(() => (api.isRefused(tier) ? down() : up()));
      return changing;
    },
    close: async () => {
      await changing;
      await down();
    },
  };
}

/**
 * Starts the listeners of api (a createFakeApi) on its bases (tier name → base URL, every host in
 * 127.0.0.0/8; port 0 picks a free one) and a control listener. tiers limits which tiers listen.
 * Answers {control, listeners: tier → base, ca, close()}; the API's bases are updated to the ports
 * in use.
 */
export async function listenFakeApi(api, { control: at = { host: "127.0.0.1", port: 0 }, tiers = Object.keys(api.bases) } = {}) {
  for (const host of [at.host, ...tiers.map((t) => new URL(api.bases[t]).hostname)]) {
    if (!isLoopback(host)) throw new Error(`refusing a non-loopback address: ${host}`);
  }
  let certs = null;
  const listeners = [];
  try {
    for (const tier of tiers) {
      const url = new URL(api.bases[tier]);
      let tls = null;
      if (url.protocol === "https:") {
        const hosts = tiers.map((t) => new URL(api.bases[t]).hostname);
        certs ??= makeCertificates(undefined, {
          dnsNames: ["localhost", ...new Set(hosts.filter((h) => !isIp(h)))], ips: [...new Set([...hosts.filter(isIp), "127.0.0.1"])],
        });
        tls = certs;
      }
      const listener = tier === "speedtest" ? speedTestListener(api, url) : tierListener(api, tier, url, tls);
      listeners.push(listener);
      await listener.up();
      api.bases[tier] = listener.base;
    }
  } catch (error) {
    await Promise.all(listeners.map((l) => l.close()));
    if (certs) fs.rmSync(certs.dir, { recursive: true, force: true });
    throw error;
  }
  const stopFollowing = api.onFaultsChanged(() => {
    for (const l of listeners) void l.follow();
  });

  const controlServer = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const text = Buffer.concat(chunks).toString("utf8");
    let answer;
    try {
      answer = control(api, req.method, req.url, text ? JSON.parse(text) : undefined);
    } catch (error) {
      answer = { status: 400, value: { message: error.message } };
    }
    // Refusals take effect before the control call answers, so a test can rely on them at once.
    await Promise.all(listeners.map((l) => l.follow()));
    const payload = JSON.stringify(answer.value);
    // Every control call gets a connection of its own: a reused one could be closed for idleness
    // just as the next call is sent on it, and that call would fail with ECONNRESET.
    res.writeHead(answer.status, {
      "content-type": "application/json; charset=utf-8", "content-length": Buffer.byteLength(payload), connection: "close",
    });
    res.end(payload);
  });
  const controlPort = await listenOn(controlServer, at.port, at.host);

  return {
    control: `http://${at.host}:${controlPort}`,
    listeners: Object.fromEntries(listeners.map((l) => [l.tier, l.base])),
    ca: certs?.ca ?? null,
    async close() {
      stopFollowing();
      controlServer.closeAllConnections?.();
      await new Promise((resolve) => controlServer.close(() => resolve()));
      await Promise.all(listeners.map((l) => l.close()));
      if (certs) fs.rmSync(certs.dir, { recursive: true, force: true });
    },
  };
}
