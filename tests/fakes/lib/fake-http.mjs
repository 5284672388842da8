// A loopback HTTP or HTTPS listener for one fake peer, with a request log and scriptable faults.
// Every remote peer of the application (the business API, the NAS, object storage, the CDN) is
// imitated by a handler mounted on one of these; tests drive faults and read the log through the
// control routes under /__control/ or through the returned object.

import fs from "node:fs";
import http from "node:http";
import https from "node:https";

// A request as the log keeps it: parameters stay in the order they were sent.
function logEntry(req, body) {
  const url = new URL(req.url, "http://fake");
  const query = [...url.searchParams.entries()];
  const type = req.headers["content-type"] ?? "";
  const form = type.startsWith("application/x-www-form-urlencoded") ? [...new URLSearchParams(body.toString("utf8")).entries()] : [];
  return {
    time: Date.now(),
    method: req.method,
    path: url.pathname,
    query,
    form,
    headers: req.headers,
    rawHeaders: req.rawHeaders,
    bodyBytes: body.length,
    body: body.length <= 65536 ? body.toString("utf8") : null,
    remotePort: req.socket.remotePort,
  };
}

// Faults apply to the next matching requests, in order; each is used up after `times` requests.
//   { match: "/path/prefix", times: 1, action: "refuse" | "close" | "hang" | "status", status, body, delayMs }
export function startFake({ name, host = "127.0.0.1", port = 0, tls = null, handler }) {
  const log = [];
  const faults = [];
  const sockets = new Set();
  let connections = 0;

  function takeFault(path) {
    const i = faults.findIndex((f) => !f.match || path.startsWith(f.match));
    if (i < 0) return null;
    const fault = faults[i];
    if (--fault.times <= 0) faults.splice(i, 1);
    return fault;
  }

  async function onRequest(req, res) {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const body = Buffer.concat(chunks);
    const url = new URL(req.url, "http://fake");

    if (url.pathname.startsWith("/__control/")) return control(url, req, res, body);

    const entry = logEntry(req, body);
    log.push(entry);
    const fault = takeFault(url.pathname);
    if (fault) {
      if (fault.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs));
      if (fault.action === "close") return req.socket.destroy();
      if (fault.action === "hang") return;  // never answers
      if (fault.action === "status") {
        res.writeHead(fault.status ?? 500, { "content-type": fault.contentType ?? "application/json" });
        return res.end(fault.body ?? "");
      }
    }
    try {
      await handler(req, res, { body, url, entry, log });
    } catch (e) {
      if (!res.headersSent) res.writeHead(500, { "content-type": "text/plain" });
      res.end(String(e?.stack ?? e));
    }
  }

  function control(url, req, res, body) {
    const send = (value) => {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify(value));
    };
    switch (url.pathname) {
      case "/__control/log":
        if (req.method === "DELETE") log.length = 0;
        return send(log);
      case "/__control/faults":
        if (req.method === "POST") faults.push(...[].concat(JSON.parse(body.toString("utf8") || "[]")).map((f) => ({ times: 1, ...f })));
        if (req.method === "DELETE") faults.length = 0;
        return send(faults);
      case "/__control/connections":
        return send({ connections });
      default:
        res.writeHead(404);
        return res.end();
    }
  }

  const server = tls
    ? https.createServer({ cert: fs.readFileSync(tls.cert), key: fs.readFileSync(tls.key) }, onRequest)
    : http.createServer(onRequest);
  server.on(tls ? "secureConnection" : "connection", (socket) => {
    connections++;
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  server.keepAliveTimeout = 60_000;

  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const address = server.address();
      const base = `${tls ? "https" : "http"}://${host}:${address.port}`;
      resolve({
        name, base, port: address.port, server, log, faults,
        addFault: (f) => faults.push({ times: 1, ...f }),
        connections: () => connections,
        close: () => new Promise((done) => {
          for (const s of sockets) s.destroy();
          server.close(() => done());
        }),
      });
    });
  });
}

// JSON answer helper for handlers.
export function sendJson(res, status, value, headers = {}) {
  const text = JSON.stringify(value);
  res.writeHead(status, { "content-type": "application/json; charset=utf-8", "content-length": Buffer.byteLength(text), ...headers });
  res.end(text);
}
