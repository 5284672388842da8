// The fake speed-test service: POST /__up reads the whole body and answers 200, GET /__down?bytes=N
// answers N bytes. Knobs (control API "POST /speedtest"): `mbps` caps the bytes read per second
// over all connections together (a shared token bucket, so parallel streams share the link as
// TCP streams do), `latencyMs` delays every answer, and `failure` makes every POST fail:
// "refuse" (the connection is closed at once), "reset" (cut after the first part of the body),
// "status-500" (the body is read, then 500) or "status-413" (413 at once; the rest of the body is
// drained uncounted, as a real server's lingering close does, so the client sees the answer). It keeps
// counters: bytes taken and one record per request.

import http from "node:http";

export const defaultSpeedTestSettings = () => ({ mbps: null, latencyMs: 0, failure: null });

export function createSpeedTestState() {
  return { settings: defaultSpeedTestSettings(), bytes: 0, requests: [] };
}

/** What the control API shows of the service. */
export const speedTestView = (state) => ({ ...state.settings, bytes: state.bytes, requests: state.requests.length });

const wait = (ms) => (ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : Promise.resolve());

// The moment the link is free again: each part read moves it on by the part's time at the cap.
function makeBucket(state) {
  let freeAt = 0;
  return (bytes) => {
    const mbps = state.settings.mbps;
    if (!(mbps > 0)) return 0;
    const now = performance.now();
    freeAt = Math.max(now, freeAt) + (bytes * 8) / (mbps * 1000);
    return freeAt - now;
  };
}

function readThrottled(req, state, take) {
  return new Promise((resolve, reject) => {
    let total = 0;
    req.on("data", (part) => {
      total += part.length;
      state.bytes += part.length;
      const delay = take(part.length);
      if (delay > 1) {
        req.pause();
        setTimeout(() => req.resume(), delay);
      }
    });
    req.on("end", () => resolve(total));
    req.on("error", reject);
    req.on("aborted", () => reject(new Error("aborted")));
  });
}

/** A listener with the interface of listen.mjs's tier listeners. */
export function speedTestListener(api, url) {
  const state = api.speedTest;
  const take = makeBucket(state);
  const sockets = new Set();
  let port = Number(url.port || 80);
  let listening = false;

  const server = http.createServer(async (req, res) => {
    const target = new URL(req.url, "http://fake");
    const record = { method: req.method, path: target.pathname, bytes: 0, start: Date.now(), end: 0 };
    state.requests.push(record);
    const { failure, latencyMs } = state.settings;
    try {
      if (req.method === "GET" && target.pathname === "/__down") {
        req.resume();
        await wait(latencyMs);
        const size = Math.min(Number(target.searchParams.get("bytes")) || 0, 64 << 20);
        res.writeHead(200, { "content-type": "application/octet-stream", "content-length": size });
        res.end(Buffer.alloc(size));
      } else if (req.method === "POST" && target.pathname === "/__up") {
        if (failure === "refuse") return req.socket.destroy();
        if (failure === "status-413") {
          req.resume();
          res.writeHead(413, { "content-type": "text/plain" });
          return res.end("Payload Too Large");
        }
        if (failure === "reset") {
          req.once("data", () => req.socket.resetAndDestroy?.() ?? req.socket.destroy());
          return;
        }
        record.bytes = await readThrottled(req, state, take);
        await wait(latencyMs);
        if (failure === "status-500") {
          res.writeHead(500, { "content-type": "text/plain" });
          return res.end("Internal Server Error");
        }
        res.writeHead(200, { "content-type": "application/json", "content-length": 2 });
        res.end("{}");
      } else {
        req.resume();
        res.writeHead(404, { "content-type": "text/plain" });
        res.end("not found");
      }
    } catch {
      req.socket.destroy();
    } finally {
      record.end = Date.now();
    }
  });
  server.keepAliveTimeout = 60_000;
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });

  return {
    tier: "speedtest",
    get base() {
      return `${url.protocol}//${url.hostname}:${port}`;
    },
    async up() {
      if (listening) return;
      port = await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, url.hostname, () => {
          server.off("error", reject);
          resolve(server.address().port);
        });
      });
      listening = true;
    },
    follow: () => Promise.resolve(),
    close: () =>
      new Promise((resolve) => {
        if (!listening) return resolve();
        listening = false;
        server.close(() => resolve());
        for (const s of sockets) s.destroy();
      }),
  };
}
