// The page's httpFetch through the real HTTP plugin of the real binary: bodies both ways, the URL
// scope before connecting and on every redirect hop, the credentials a redirect leaves behind,
// aborts, the presigned PUT's headers on the wire, and the capability. The fakes listen on two of
// the e2e profile's fixed fake hosts that the business API fake leaves alone (the speed test and
// the content-delivery network: any host on the scope will do), plus one host off the scope.

import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { after, before, describe, test } from "node:test";
import { startFake } from "../fakes/lib/fake-http.mjs";
import {
  freshHome, invoke, pageRendered, startApp, startDisplay, stopAll, userDirs, withScreenshot,
} from "./lib/harness.mjs";
import { bundlePageModule } from "./lib/page-modules.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const HOST = "http://127.0.0.19:18080";
const OTHER = "http://127.0.0.17:18080";
const MB3 = 3 * 1024 * 1024;

// The same bytes on both sides: a xorshift stream from a seed.
function pseudoRandom(size, seed) {
  const bytes = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    bytes[i] = x & 0xff;
  }
  return bytes;
}
const PAGE_PSEUDO_RANDOM = `(size, seed) => {
  const bytes = new Uint8Array(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; bytes[i] = x & 0xff; }
  return bytes;
}`;
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// Streams that never end by themselves and whose client has not gone away yet.
const streams = { open: 0 };

async function handler(req, res, { body, url }) {
  const send = (status, value, headers = {}) => {
    res.writeHead(status, { "content-type": "application/json", ...headers });
    res.end(JSON.stringify(value));
  };
  switch (url.pathname) {
    case "/bytes":
      res.writeHead(200, { "content-type": "application/octet-stream" });
      return res.end(pseudoRandom(Number(url.searchParams.get("n")), 7));
    case "/digest": {
      const form = req.headers["content-type"]?.startsWith("multipart/form-data")
        ? await new Response(body, { headers: { "content-type": req.headers["content-type"] } }).formData() : null;
      const file = form ? Buffer.from(await form.get("file").arrayBuffer()) : null;
      return send(200, { bytes: body.length, sha256: sha256(body), field: form?.get("nome") ?? null,
        file: file ? { bytes: file.length, sha256: sha256(file) } : null });
    }
    case "/redirect":
      res.writeHead(302, { location: url.searchParams.get("to") });
      return res.end();
    case "/echo-headers":
      return send(200, req.headers);
    case "/bad-gzip": {
      // A gzip stream whose bytes were damaged on the way: it no longer matches its checksum.
      const damaged = zlib.gzipSync(pseudoRandom(2 << 20, 5));
      damaged.fill(0x5a, damaged.length >> 1, (damaged.length >> 1) + 4096);
      res.writeHead(200, { "content-type": "application/octet-stream", "content-encoding": "gzip" });
      return res.end(damaged);
    }
    case "/cut":
      // Announces 4 MiB, sends one and hangs up.
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(4 << 20) });
      res.write(Buffer.alloc(1 << 20, 3), () => res.destroy());
      return;
    case "/endless":
      res.writeHead(200, { "content-type": "application/octet-stream" });
      streams.open++;
      res.on("close", () => streams.open--);
      res.write(Buffer.alloc(64 * 1024, 1));
      (function more() {
        if (res.destroyed) return;
        res.write(Buffer.alloc(64 * 1024, 2));
        setTimeout(more, 20);
      })();
      return;
    default:
      if (req.method === "PUT" && url.pathname.startsWith("/bucket/")) return send(200, {});
      return send(404, { message: "não encontrado" });
  }
}

describe("the HTTP plugin under the page's httpFetch", () => {
  let display, app, session, host, other, offScope, home;
  const e2e = (name, fn) => test(name, () => withScreenshot(session, name, fn));

  // Runs body (an async function of the page's modules m and the given arguments) in the page.
  const inPage = (body, ...args) => session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const args = Array.from(arguments).slice(0, -1);
    const pseudoRandom = ${PAGE_PSEUDO_RANDOM};
    const hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)))
      .map((b) => b.toString(16).padStart(2, "0")).join("");
    (${body})(window.__http, ...args).then(done, (e) => done({ thrown: e && e.name, message: e && e.message }));`, ...args);

  before(async () => {
    display = await startDisplay();
    host = await startFake({ name: "host", host: "127.0.0.19", port: 18080, handler: handler });
    other = await startFake({ name: "other", host: "127.0.0.17", port: 18080, handler: handler });
    offScope = await startFake({ name: "off-scope", host: "127.0.0.1", port: 0, handler: handler });
    home = freshHome();
    // The preview folder is on the asset scope from the start: files a page may name in a body.
    fs.mkdirSync(path.join(userDirs(home).cache, "preview"), { recursive: true });
    app = await startApp({ display: display.display, home });
    session = app.session;
    await pageRendered(session);
    await session.execute(await bundlePageModule("page-http-entry.ts", "__http"));
  });

  after(() => stopAll(app, { stop: () => Promise.all([host, other, offScope].map((f) => f?.close())) }, display));

  e2e("a 3 MB body arrives whole, both ways, as do larger ones and a multipart form", async () => {
    const got = await inPage(`async (m, base, size) => {
      const down = await m.httpFetch(base + "/bytes?n=" + size);
      const received = await down.arrayBuffer();
      const sent = pseudoRandom(size, 11);
      const up = await (await m.httpFetch(base + "/digest", { method: "POST", body: new Blob([sent]) })).json();
      // Larger than one part of the road, both ways: the parts must arrive in order.
      const large = pseudoRandom(9 << 20, 13);
      const largeUp = await (await m.httpFetch(base + "/digest", { method: "POST", body: new Blob([large]) })).json();
      const largeDown = await hex(await (await m.httpFetch(base + "/bytes?n=" + (9 << 20))).arrayBuffer());
      const form = new FormData();
      form.append("nome", "Formatura 2026 — turma B");
      form.append("file", new Blob([pseudoRandom(200000, 5)], { type: "image/jpeg" }), "foto.jpg");
      const multipart = await (await m.httpFetch(base + "/digest", { method: "POST", body: form })).json();
      return { status: down.status, url: down.url, type: down.headers.get("content-type"), bytes: received.byteLength,
        sha: await hex(received), up, sentSha: await hex(sent), multipart, largeUp: largeUp.sha256, largeDown };
    }`, HOST, MB3);
    assert.equal(got.status, 200, JSON.stringify(got));
    assert.equal(got.url, `${HOST}/bytes?n=${MB3}`);
    assert.equal(got.type, "application/octet-stream");
    assert.equal(got.bytes, MB3);
    assert.equal(got.sha, sha256(pseudoRandom(MB3, 7)));
    assert.deepEqual([got.up.bytes, got.up.sha256], [MB3, sha256(pseudoRandom(MB3, 11))]);
    assert.equal(got.sentSha, got.up.sha256);
    assert.equal(got.largeUp, sha256(pseudoRandom(9 << 20, 13)));
    assert.equal(got.largeDown, sha256(pseudoRandom(9 << 20, 7)));
    assert.equal(got.multipart.field, "Formatura 2026 — turma B");
    assert.deepEqual(got.multipart.file, { bytes: 200000, sha256: sha256(pseudoRandom(200000, 5)) });
  });

  e2e("a body names a local file on the asset scope and the server gets its bytes in place", async () => {
    const photo = path.join(userDirs(home).cache, "preview", "foto.jpg");
    const bytes = pseudoRandom(MB3 + 12345, 17);
    fs.writeFileSync(photo, bytes);
    fs.writeFileSync(path.join(home, "outside.jpg"), "outside");
    const expected = Buffer.concat([Buffer.from("head|"), bytes, Buffer.from("|"), bytes.subarray(10, 1010), Buffer.from("|tail")]);
    const got = await session.executeAsync(`
      const [url, photo, outside, size, done] = arguments;
      const host = window.__VAMOLI__;
      const call = (cmd, args) => new Promise((resolve) => {
        const id = host.nextId();
        const off = host.connect((m) => {
          if (m.type === "answer" && m.id === id) { off(); resolve(m.ok ? { ok: true, value: m.value } : { ok: false, error: m.error }); }
        });
        host.post({ id, cmd: "plugin:http|" + cmd, args });
      });
      const binary = (cmd, rid, body) => fetch("ipc://localhost/" + encodeURIComponent("plugin:http|" + cmd) + "?rid=" + rid,
        { method: "POST", ...(body ? { body: new TextEncoder().encode(body) } : {}) });
      const send = (rid, text) => binary("fetch_send", rid, text).then((r) => r.status);
      const readAll = async (rid) => {
        let text = "";
        for (let last = false; !last;) {
          const piece = new Uint8Array(await (await binary("fetch_read_body", rid)).arrayBuffer());
          last = piece[0] === 1;
          text += new TextDecoder().decode(piece.subarray(1));
        }
        return text;
      };
      (async () => {
        const rid = 900001;
        const started = await call("fetch", { rid, method: "POST", url, body: true, bodySize: size + 1000 + 11,
          headers: { "content-type": "application/octet-stream" } });
        const refused = [await call("fetch_send_file", { rid, path: outside, length: 7 }),
          await call("fetch_send_file", { rid, path: photo, offset: 1, length: size }),
          await call("fetch_send_file", { rid: 900999, path: photo, length: 1 })];
        const parts = [await send(rid, "head|"), await call("fetch_send_file", { rid, path: photo, length: size }),
          await send(rid, "|"), await call("fetch_send_file", { rid, path: photo, offset: 10, length: 1000 }),
          await send(rid, "|tail")];
        const head = await call("fetch_send", { rid });
        if (!head.ok) return { started, refused, parts, head };
        const body = JSON.parse(head.value.body ?? await readAll(rid));
        return { started, refused, parts, status: head.value.status, body };
      })().then(done, (e) => done({ thrown: String(e) }));`, `${HOST}/digest`, photo, path.join(home, "outside.jpg"), bytes.length);
    assert.deepEqual(got.started, { ok: true, value: null }, JSON.stringify(got));
    assert.deepEqual(got.refused, [{ ok: false, error: "path not allowed" },
      { ok: false, error: "the file is shorter than the part to send" }, { ok: false, error: "request not found" }]);
    assert.deepEqual(got.parts, [200, { ok: true, value: null }, 200, { ok: true, value: null }, 200]);
    assert.equal(got.status, 200);
    assert.deepEqual([got.body.bytes, got.body.sha256], [expected.length, sha256(expected)]);
  });

  e2e("a URL or a redirect hop off the scope is refused before anything reaches it", async () => {
    const off = `${offScope.base}/digest`;
    const got = await inPage(`async (m, host, off) => {
      const outcome = (p) => p.then((r) => "status " + r.status, (e) => [e.name, e.message]);
      return [await outcome(m.httpFetch(off)),
        await outcome(m.httpFetch(host + "/redirect?to=" + encodeURIComponent(off), { headers: { Authorization: "Bearer segredo" } }))];
    }`, HOST, off);
    assert.deepEqual(got, [["TypeError", "url not allowed by the scope"], ["TypeError", "redirect refused"]]);
    assert.equal(offScope.log.length, 0);
    assert.equal(host.log.at(-1).path, "/redirect");
  });

  e2e("a body that breaks off or does not decode rejects its read with the plugin's own text", async () => {
    const got = await inPage(`async (m, host) => {
      const outcome = async (path, whole) => {
        try {
          const response = await m.httpFetch(host + path);
          if (whole) await response.arrayBuffer();
          else for (const reader = response.body.getReader(); !(await reader.read()).done;);
          return "read to its end";
        } catch (e) {
          return String(e);
        }
      };
      return [await outcome("/bad-gzip", true), await outcome("/bad-gzip", false), await outcome("/cut", true), await outcome("/cut", false)];
    }`, HOST);
    assert.deepEqual(got, [
      "TypeError: the answer could not be decoded", "TypeError: the answer could not be decoded",
      "TypeError: the connection was lost", "TypeError: the connection was lost"]);
  });

  e2e("a redirect keeps the credentials on their origin and drops them on another", async () => {
    const got = await inPage(`async (m, host, other) => {
      const headers = { Authorization: "Bearer segredo", "X-Tenant-Id": "42", "X-Other": "kept" };
      const via = async (to) => {
        const r = await m.httpFetch(host + "/redirect?to=" + encodeURIComponent(to), { headers });
        return { url: r.url, redirected: r.redirected, seen: await r.json() };
      };
      return [await via(host + "/echo-headers"), await via(other + "/echo-headers")];
    }`, HOST, OTHER);
    const [same, other] = got;
    assert.deepEqual([same.url, same.redirected], [`${HOST}/echo-headers`, true]);
    assert.deepEqual([same.seen.authorization, same.seen["x-tenant-id"], same.seen["x-other"]], ["Bearer segredo", "42", "kept"]);
    assert.deepEqual([other.url, other.seen["x-other"]], [`${OTHER}/echo-headers`, "kept"]);
    assert.equal(other.seen.authorization, undefined);
    assert.equal(other.seen["x-tenant-id"], undefined);
  });

  e2e("an abort stops the request before its head and while its body streams", async () => {
    const got = await inPage(`async (m, host) => {
      const early = new AbortController();
      const pending = m.httpFetch(host + "/endless", { signal: early.signal });
      early.abort();
      const first = await pending.then(() => "answered", (e) => e.name);
      const controller = new AbortController();
      const response = await m.httpFetch(host + "/endless", { signal: controller.signal });
      const reader = response.body.getReader();
      const chunk = await reader.read();
      controller.abort();
      const afterAbort = await reader.read().then(() => "read", (e) => e.name);
      return [first, response.status, chunk.value.byteLength > 0, afterAbort];
    }`, HOST);
    assert.deepEqual(got, ["AbortError", 200, true, "AbortError"]);
    // The native exchanges stopped too: the server sees their connections go.
    await waitFor(() => streams.open === 0, { what: "the streams' connections to close" });
  });

  e2e("a presigned PUT carries its content type and no credentials", async () => {
    const url = `${HOST}/bucket/photo.jpg?X-Amz-Signature=abc`;
    const got = await inPage(`async (m, url) => {
      await m.putPresigned(m.httpFetch, url, new Blob([pseudoRandom(1000, 3)]), "image/jpeg");
      try { await m.putPresigned(m.httpFetch, url.replace("/bucket/", "/missing/"), new Blob(["x"]), "image/jpeg"); }
      catch (e) { return [e.name, e.message, e.status]; }
    }`, url);
    assert.deepEqual(got, ["ApiError", "Falha no upload (404)", 404]);
    const put = host.log.find((e) => e.path === "/bucket/photo.jpg");
    assert.equal(put.method, "PUT");
    assert.equal(put.bodyBytes, 1000);
    assert.equal(put.headers["content-type"], "image/jpeg");
    const names = put.rawHeaders.filter((_, i) => i % 2 === 0).map((n) => n.toLowerCase()).sort();
    // The page adds only Content-Type; the rest is the client's own framing.
    assert.deepEqual(names.filter((n) => !["host", "user-agent", "accept", "accept-encoding", "content-length"].includes(n)),
      ["content-type"]);
  });

  e2e("a window outside the capability cannot use the plugin", async () => {
    const before = host.log.length;
    assert.deepEqual(await invoke(session, "e2e_open_window", { label: "foreign" }), { ok: true, value: "foreign" });
    const main = await session.cmd("GET", "/window");
    const handles = await waitFor(async () => {
      const list = await session.windowHandles();
      return list.length === 2 ? list : null;
    }, { what: "a second window handle" });
    await session.cmd("POST", "/window", { handle: handles.find((h) => h !== main) });
    try {
      await pageRendered(session);
      assert.deepEqual(await invoke(session, "plugin:http|fetch", { rid: 1, method: "GET", url: `${HOST}/echo-headers` }),
        { ok: false, error: "Command plugin:http|fetch not allowed on window foreign" });
    } finally {
      await session.cmd("POST", "/window", { handle: main });
    }
    assert.equal(host.log.length, before);
  });
});
