// The fake business API without sockets, for Vitest: a fetch-like function that the page's request
// layer takes as its httpFetch. It answers from the same world, routes, faults and request log as
// the loopback listeners. A refused or closed connection rejects the way a browser's fetch does (a
// TypeError), a hanging one rejects only when its signal aborts, and any address that is not one
// of the fake's hosts is refused without leaving the process.

import { control, createFakeApi } from "./core.mjs";

const abortError = (signal) =>
  signal.reason instanceof Error || (typeof DOMException !== "undefined" && signal.reason instanceof DOMException)
    ? signal.reason
    : new DOMException("This operation was aborted", "AbortError");

const isBlobLike = (v) => typeof v === "object" && v !== null && typeof v.size === "number" && typeof v.slice === "function";

// jsdom's Blob and File have no arrayBuffer(); its FileReader reads them.
function readBlob(blob) {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer().then((b) => new Uint8Array(b));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}
const isFormLike = (v) => typeof v === "object" && v !== null && typeof v.append === "function" && typeof v.entries === "function";

async function readBody(body) {
  if (body === undefined || body === null) return {};
  if (typeof body === "string") return { text: body };
  if (isFormLike(body) && !(body instanceof URLSearchParams)) {
    const form = [];
    for (const [name, value] of body.entries()) {
      if (typeof value === "string") form.push({ name, value });
      else form.push({ name, filename: value.name ?? "blob", type: value.type ?? "", size: value.size, bytes: await readBlob(value) });
    }
    return { form };
  }
  if (body instanceof URLSearchParams) return { text: body.toString() };
  if (isBlobLike(body)) return { bytes: await readBlob(body) };
  if (body instanceof ArrayBuffer) return { bytes: new Uint8Array(body.slice(0)) };
  if (ArrayBuffer.isView(body)) return { bytes: new Uint8Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength)) };
  // A stream or anything else the platform's Response can read.
  return { bytes: new Uint8Array(await new Response(body).arrayBuffer()) };
}

function headersOf(init) {
  const out = {};
  for (const [name, value] of new Headers(init ?? {})) out[name] = value;
  return out;
}

// Statuses whose answers cannot carry a body in a Response.
const NO_BODY = new Set([101, 204, 205, 304]);

/** The fetch of a fake API (a createFakeApi): answers from its world without any socket. */
export function fakeFetch(api) {
  return async function fetchFake(input, init = {}) {
    const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url);
    const signal = init.signal ?? undefined;
    if (signal?.aborted) throw abortError(signal);
    const tier = api.tierOf(url.origin);
    if (!tier) throw new TypeError(`fetch failed: nothing fake answers at ${url.origin}`);
    const headers = headersOf(init.headers);
    const request = { method: init.method ?? "GET", path: url.pathname, query: url.searchParams, headers, body: await readBody(init.body) };
    if (request.body.form && !headers["content-type"]) headers["content-type"] = "multipart/form-data";
    const outcome = await api.handle(tier, request);
    if (outcome.kind === "refuse") throw new TypeError("fetch failed", { cause: Object.assign(new Error("connect ECONNREFUSED"), { code: "ECONNREFUSED" }) });
    if (outcome.kind === "close") throw new TypeError("fetch failed", { cause: Object.assign(new Error("socket hang up"), { code: "ECONNRESET" }) });
    if (outcome.kind === "hang") {
      return new Promise((_, reject) => {
        if (!signal) return;
        if (signal.aborted) reject(abortError(signal));
        else signal.addEventListener("abort", () => reject(abortError(signal)), { once: true });
      });
    }
    const body = NO_BODY.has(outcome.status) ? null : outcome.body;
    return new Response(body, { status: outcome.status, statusText: outcome.statusText, headers: { "content-type": outcome.type } });
  };
}

/**
 * A fake API with its fetch. Options: seed ("demo" or "empty"), now (fixes the world's clock),
 * bases (tier name → base URL, the e2e profile's addresses by default).
 */
export function createInProcessApi(options = {}) {
  const api = createFakeApi(options);
  const fetchFake = fakeFetch(api);

  const run = (method, path, body) => {
    const { status, value } = control(api, method, path, body);
    if (status !== 200) throw new Error(value.message);
    return value;
  };

  return {
    fetch: fetchFake,
    bases: api.bases,
    get world() {
      return api.world;
    },
    log: (tier) => run("GET", tier ? `/log?tier=${encodeURIComponent(tier)}` : "/log"),
    clearLog: () => void run("DELETE", "/log"),
    fault: (fault) => void run("POST", "/faults", fault),
    clearFaults: () => void run("DELETE", "/faults"),
    qr: (code, status, user) => run("POST", `/qr/${encodeURIComponent(code)}`, { status, ...(user ? { user } : {}) }),
    qrLogins: () => run("GET", "/qr"),
    reset: (next = {}) => void run("POST", "/reset", next),
    add: (collection, overrides = {}) => api.world.add(collection, overrides),
    signIn: (user = "demo") => api.signIn(user),
    streaming: (knobs = {}) => run("POST", "/streaming", knobs),
    control: (method, path, body) => control(api, method, path, body),
  };
}
