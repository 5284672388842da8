// The fake business API: its session and tenant checks, the login branches, QR steps driven by
// the control API, faults and the request log per tier, and one world seen through both adapters.
import assert from "node:assert/strict";
import https from "node:https";
import fs from "node:fs";
import { after, describe, test } from "node:test";
import { createFakeApi } from "./core.mjs";
import { createInProcessApi, fakeFetch } from "./inprocess.mjs";
import { listenFakeApi } from "./listen.mjs";
import { spawnApiServer } from "./process.mjs";

const NOW = new Date(2025, 2, 12, 12, 0);
const local = (tiers) => Object.fromEntries(tiers.map((t) => [t, t === "storage" ? "https://127.0.0.1:0" : "http://127.0.0.1:0"]));

const post = (body, headers = {}) => ({
  method: "POST", headers: { "content-type": "application/json", ...headers }, body: JSON.stringify(body),
});

/** The fake on loopback listeners (free ports), with helpers for its control API. */
async function listening({ seed = "empty", tiers = ["tier1", "tier2", "dashboard"], setup } = {}) {
  const api = createFakeApi({ seed, now: NOW, bases: local(tiers) });
  setup?.(api.world);
  const running = await listenFakeApi(api, { tiers });
  after(() => running.close());
  const control = async (method, path, body) => {
    const res = await fetch(running.control + path, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
    return { status: res.status, value: await res.json() };
  };
  return { api, running, control, base: running.listeners };
}

describe("sessions and tenants", () => {
  const fake = createInProcessApi({ seed: "empty", now: NOW });
  fake.add("users", { username: "ana" });
  const other = fake.add("tenants", { name: "Outro estúdio" });
  const alheia = fake.add("selecoes", { tenant_id: other.id });
  const { access_token: token } = fake.signIn("ana");
  const me = (headers) => fake.fetch(`${fake.bases.tier1}/api/membership/auth/me`, { headers });

  for (const [name, headers, status] of [
    ["no credentials", {}, 401],
    ["an unknown token", { Authorization: "Bearer nope", "X-Tenant-Id": "1" }, 401],
    ["no tenant", { Authorization: `Bearer ${token}` }, 401],
    ["another tenant", { Authorization: `Bearer ${token}`, "X-Tenant-Id": String(other.id) }, 401],
    ["the session's tenant", { Authorization: `Bearer ${token}`, "X-Tenant-Id": "1" }, 200],
  ]) {
    test(`${name} → ${status}`, async () => {
      const res = await me(headers);
      assert.equal(res.status, status);
      const body = await res.json();
      if (status === 401) assert.equal(typeof body.message, "string");
      else assert.equal(body.data.user.username, "ana");
    });
  }

  test("the sign-in routes and the health check need no credentials", async () => {
    assert.equal((await fake.fetch(`${fake.bases.tier3}/api/health`)).status, 200);
    assert.equal((await fake.fetch(`${fake.bases.tier1}/api/membership/qr-login/generate`, post({}))).status, 200);
  });

  test("another tenant's records are not found", async () => {
    const res = await fake.fetch(`${fake.bases.tier1}/api/admin/estudio/selecoes/${alheia.id}`, { headers: { Authorization: `Bearer ${token}`, "X-Tenant-Id": "1" } });
    assert.equal(res.status, 404);
    assert.equal((await res.json()).message, "Seleção não encontrada.");
  });
});

describe("login branches", () => {
  const fake = createInProcessApi({ seed: "empty", now: NOW });
  fake.add("users", { username: "plain", password: "pw-plain" });
  fake.add("users", { username: "twostep", password: "pw-two", two_factor: true, totp_code: "654321" });
  fake.add("users", { username: "broken", password: "pw-broken", two_factor: "no-temp-token" });
  fake.add("users", { username: "phone", email: "phone@vamoli.test", phone: "+55 11 91234-5678" });
  const call = async (path, body) => {
    const res = await fake.fetch(`${fake.bases.tier2}/api/membership${path}`, post(body));
    return { status: res.status, body: await res.json() };
  };

  test("password login answers a session, the two-factor step or a refusal", async () => {
    const plain = await call("/auth/login", { username: "PLAIN@vamoli.test", password: "pw-plain" });
    assert.equal(plain.body.data.user.username, "plain");
    assert.equal(plain.body.data.tenant.id, 1);
    assert.match(plain.body.data.access_token, /\S/);

    assert.deepEqual(await call("/auth/login", { username: "plain", password: "wrong" }), { status: 401, body: { message: "Usuário ou senha inválidos." } });
    assert.deepEqual((await call("/auth/login", { username: "broken", password: "pw-broken" })).body, { requires_2fa: true });

    const step = await call("/auth/login", { username: "twostep", password: "pw-two" });
    assert.equal(step.body.requires_2fa, true);
    assert.equal((await call("/auth/2fa/login", { temp_token: step.body.temp_token, token: "000000", remember_me: true })).status, 401);
    const done = await call("/auth/2fa/login", { temp_token: step.body.temp_token, token: "654321", remember_me: false });
    assert.equal(done.body.data.user.username, "twostep");
    assert.equal((await call("/auth/2fa/login", { temp_token: step.body.temp_token, token: "654321" })).status, 401, "the temporary token is used up");
  });

  test("one-time codes ask for a channel only when the account has several", async () => {
    assert.deepEqual((await call("/auth/request-code", { identifier: "plain@vamoli.test" })).body,
      { email: "plain@vamoli.test", channel: "email", maskedTarget: "p***@vamoli.test" });
    const choice = await call("/auth/request-code", { identifier: "phone@vamoli.test" });
    assert.deepEqual(choice.body, {
      needsChannelSelection: true, email: "phone@vamoli.test",
      options: [{ type: "email", masked: "p***@vamoli.test" }, { type: "sms", masked: "(**) *****-5678" }, { type: "whatsapp", masked: "(**) *****-5678" }],
    });
    assert.equal((await call("/auth/request-code", { identifier: "phone", channel: "whatsapp" })).body.maskedTarget, "(**) *****-5678");
    assert.equal((await call("/auth/verify-code", { email: "phone@vamoli.test", code: "999999999", remember_me: true })).status, 401);
    assert.equal((await call("/auth/verify-code", { email: "phone@vamoli.test", code: "123456789", remember_me: true })).body.data.user.username, "phone");
  });

  test("a forgotten password answers a text only for a known address", async () => {
    assert.match((await call("/auth/forgot-password", { email: "plain@vamoli.test" })).body.message, /e-mail/);
    assert.deepEqual((await call("/auth/forgot-password", { email: "nobody@vamoli.test" })).body, {});
  });
});

test("QR login steps through the control port", async () => {
  const { control, base } = await listening({ setup: (w) => w.add("users", { username: "qr" }) });
  const status = async (code) => {
    const res = await fetch(`${base.tier1}/api/membership/qr-login/status/${encodeURIComponent(code)}`);
    return { code: res.status, body: await res.json() };
  };
  const generated = await (await fetch(`${base.tier1}/api/membership/qr-login/generate`, post({}))).json();
  const code = generated.data.code;
  assert.equal(generated.data.expires_in, 120);
  assert.deepEqual(await status(code), { code: 200, body: { status: "pending" } });
  assert.deepEqual((await control("GET", "/qr")).value, [{ code, status: "pending" }]);

  assert.equal((await control("POST", "/qr/latest", { status: "scanned" })).status, 200);
  assert.deepEqual((await status(code)).body, { status: "scanned" });
  await control("POST", `/qr/${code}`, { status: "approved", user: "qr" });
  const approved = (await status(code)).body;
  assert.equal(approved.status, "approved");
  const me = await fetch(`${base.tier2}/api/membership/auth/me`, {
    headers: { Authorization: `Bearer ${approved.data.access_token}`, "X-Tenant-Id": String(approved.data.tenant.id) },
  });
  assert.equal((await me.json()).data.user.username, "qr");

  for (const end of ["expired", "denied"]) {
    await control("POST", `/qr/${code}`, { status: end });
    assert.deepEqual((await status(code)).body, { status: end });
  }
  assert.equal((await status("unknown code")).code, 404);
  assert.equal((await control("POST", "/qr/unknown", { status: "scanned" })).status, 404);
});

describe("faults per tier and the request log", async () => {
  const { control, base } = await listening({ setup: (w) => w.add("users", { username: "ana" }) });
  const health = (tier) => fetch(`${base[tier]}/api/health`);

  test("a refused tier refuses connections until the faults are cleared; the others answer", async () => {
    await control("POST", "/faults", { tier: "tier1", action: "refuse" });
    await assert.rejects(health("tier1"), (e) => e.cause?.code === "ECONNREFUSED");
    assert.equal((await health("tier2")).status, 200);
    await control("DELETE", "/faults");
    assert.equal((await health("tier1")).status, 200);
  });

  for (const [action, extra, status, text] of [
    ["status", { status: 503, body: { message: "Em manutenção", code: 42 } }, 503, '{"message":"Em manutenção","code":42}'],
    ["empty", {}, 200, ""],
    ["non-json", {}, 200, /<html>/],
    ["header-too-large", {}, 400, /Request Header Or Cookie Too Large/],
  ]) {
    test(`${action} answers once on the matching tier and path`, async () => {
      await control("POST", "/faults", { tier: "tier2", match: "/api/health", action, ...extra });
      assert.equal((await health("tier1")).status, 200, "another tier is untouched");
      const res = await health("tier2");
      assert.equal(res.status, status);
      if (typeof text === "string") assert.equal(await res.text(), text);
      else assert.match(await res.text(), text);
      assert.deepEqual(await (await health("tier2")).json(), { status: "ok" }, "used up after one request");
    });
  }

  test("a closed connection fails the request; a hanging one answers nothing until aborted", async () => {
    await control("POST", "/faults", [{ tier: "tier1", action: "close" }, { tier: "tier1", action: "hang", method: "GET" }]);
    await assert.rejects(health("tier1"), TypeError);
    await control("DELETE", "/log");
    const stop = new AbortController();
    const hanging = fetch(`${base.tier1}/api/health?wait=1`, { signal: stop.signal });
    // Aborts once the request has reached the fake, not after a delay.
    while ((await control("GET", "/log?tier=tier1")).value.length === 0) await new Promise((r) => setImmediate(r));
    stop.abort();
    await assert.rejects(hanging, { name: "AbortError" });
  });

  test("the log keeps each tier's requests with method, path, query, headers and body", async () => {
    await control("DELETE", "/log");
    await fetch(`${base.tier2}/api/membership/auth/login?via=teste`, post({ username: "ana", password: "x" }, { "X-Custom": "1" }));
    assert.deepEqual((await control("GET", "/log?tier=tier1")).value, []);
    const [entry] = (await control("GET", "/log?tier=tier2")).value;
    assert.equal(entry.method, "POST");
    assert.equal(entry.path, "/api/membership/auth/login");
    assert.deepEqual(entry.query, [["via", "teste"]]);
    assert.equal(entry.headers["x-custom"], "1");
    assert.deepEqual(entry.body, { username: "ana", password: "x" });
  });
});

describe("one world through both adapters", async () => {
  const { api, running, base } = await listening({ seed: "demo", tiers: ["tier1", "tier2", "dashboard", "storage"] });
  const inProcess = fakeFetch(api);
  const ca = fs.readFileSync(running.ca);
  const { access_token: token } = api.signIn("demo");
  const auth = { Authorization: `Bearer ${token}`, "X-Tenant-Id": "1" };
  const json = async (res) => ({ status: res.status, body: await res.json() });
  // Node's fetch cannot take a private authority; object storage is reached with https.request.
  const put = (url, bytes) => new Promise((resolve, reject) => {
    const req = https.request(url, { method: "PUT", ca, headers: { "Content-Type": "image/jpeg", "Content-Length": bytes.length } }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("error", reject);
    req.end(bytes);
  });

  test("what one adapter creates, the other reads the same", async () => {
    const created = await json(await fetch(`${base.tier1}/api/admin/estudio/selecoes`, post({ status: "Aguardando", observacoes: "nova" }, auth)));
    assert.equal(created.status, 201);
    const path = `/api/admin/estudio/selecoes/${created.body.Id}`;
    const viaSocket = await json(await fetch(base.tier2 + path, { headers: auth }));
    const viaProcess = await json(await inProcess(api.bases.tier2 + path, { headers: auth }));
    assert.deepEqual(viaProcess, viaSocket);
    assert.equal(viaSocket.body.observacoes, "nova");
  });

  test("a presigned upload PUT through the listener is confirmed in process", async () => {
    const presign = await json(await inProcess(`${api.bases.tier1}/api/admin/estudio/selecoes/1/presigned-urls`,
      post({ filename: "IMG 1.jpg", contentType: "image/jpeg", client_upload_id: "u-1" }, auth)));
    const photo = Buffer.from("fake jpeg bytes");
    assert.equal(await put(presign.body.urls.original, photo), 200);
    assert.equal(await put(presign.body.urls.thumbnail, photo), 200);
    assert.equal(await put(presign.body.urls.original.replace(/Signature=[^&]+/, "Signature=forged"), photo), 403);
    const confirm = post({ s3Keys: presign.body.s3Keys, filename: "IMG 1.jpg", metadata: { width: 2, height: 2 }, client_upload_id: "u-1" }, auth);
    const first = await json(await inProcess(`${api.bases.tier1}/api/admin/estudio/selecoes/1/confirm-s3`, confirm));
    const again = await json(await fetch(`${base.tier1}/api/admin/estudio/selecoes/1/confirm-s3`, confirm));
    assert.equal(again.body.id, first.body.id, "a repeated confirmation makes no second photo");
    const fotos = await json(await fetch(`${base.tier1}/api/admin/estudio/selecoes/1/fotos`, { headers: auth }));
    const foto = fotos.body.find((f) => f.id === first.body.id);
    assert.equal(foto.tamanho_bytes, photo.length);
    assert.equal(Buffer.from(await (await inProcess(api.bases.dashboard + foto.url_original)).arrayBuffer()).toString(), "fake jpeg bytes");
  });

  test("a multipart gallery post reads the same through both, and its key makes it idempotent", async () => {
    const form = () => {
      const f = new FormData();
      f.append("original_sem_processamento", "1");
      f.append("photos", new Blob([Buffer.from("jpeg one")], { type: "image/jpeg" }), "DSC 1.jpg");
      return f;
    };
    const send = (via, url, key) => via(url, { method: "POST", headers: { ...auth, "X-Idempotency-Key": key }, body: form() });
    const socket = await json(await send(fetch, `${base.tier1}/api/galleries/1/photos`, "k-socket"));
    const process = await json(await send(inProcess, `${api.bases.tier1}/api/galleries/1/photos`, "k-process"));
    const strip = ({ id: _id, url_original: _o, url_medium: _m, url_thumbnail: _t, ...rest }) => rest;
    assert.deepEqual(strip(process.body.photos[0]), strip(socket.body.photos[0]));
    assert.deepEqual(socket.body.photos[0].original_processamento, { copia_crua: true, redimensionado: false });
    const repeated = await json(await send(inProcess, `${api.bases.tier1}/api/galleries/1/photos`, "k-socket"));
    assert.deepEqual(repeated.body, socket.body);
    const logged = api.log.filter((e) => e.path === "/api/galleries/1/photos").map((e) => e.body.form);
    assert.deepEqual(logged[0], logged[1], "both adapters log the form alike");
  });
});

describe("upload faults on the listeners", async () => {
  const { api, running, base, control } = await listening({ seed: "demo", tiers: ["tier1", "storage"] });
  const ca = fs.readFileSync(running.ca);
  const { access_token: token } = api.signIn("demo");
  const auth = { Authorization: `Bearer ${token}`, "X-Tenant-Id": "1" };
  // A gallery post of one photo with its key; answers the status, or the transport's failure.
  const postPhoto = (name, key, bytes = Buffer.alloc(64 * 1024, 7)) => {
    const form = new FormData();
    form.append("photos", new Blob([bytes], { type: "image/jpeg" }), name);
    return fetch(`${base.tier1}/api/galleries/1/photos`, { method: "POST", headers: { ...auth, "X-Idempotency-Key": key }, body: form })
      .then((res) => res.status, (error) => error.cause?.code ?? "failed");
  };
  const put = (url, bytes) => new Promise((resolve) => {
    const req = https.request(url, { method: "PUT", ca, headers: { "Content-Type": "image/jpeg", "Content-Length": bytes.length } }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("error", (error) => resolve(error.code ?? "failed"));
    req.end(bytes);
  });

  test("scripted statuses, a reset mid-body and a lost answer leave each photo created once", async () => {
    const path = "/api/galleries/1/photos";
    await control("POST", "/faults", [
      { action: "status", status: 503, match: path },
      { action: "status", status: 502, match: path },
      { action: "reset", match: path },
      { action: "drop-answer", match: path },
    ]);
    const outcomes = [];
    for (let i = 0; i < 5; i++) outcomes.push(await postPhoto("A.jpg", "k-a"));
    // the reset acts while the body arrives, before the faults of the answer
    assert.equal(typeof outcomes[0], "string", "the reset is a transport failure");
    assert.deepEqual(outcomes.slice(1, 3), [503, 502]);
    assert.equal(typeof outcomes[3], "string", "so is the lost answer");
    assert.equal(outcomes[4], 200);
    // without the key, a repeat is a second photo: the count shows it
    await postPhoto("B.jpg", "k-b");
    await postPhoto("B.jpg", "k-b2");
    const { value } = await control("GET", "/creations");
    assert.equal(value["gallery:1:A.jpg"], 1);
    assert.equal(value["gallery:1:B.jpg"], 2);
    assert.deepEqual(api.log.filter((e) => e.fault).map((e) => e.fault), ["reset"]);
  });

  test("a stalled PUT fails after its time and a throttled one arrives whole", async () => {
    const presign = await (await fetch(`${base.tier1}/api/admin/estudio/selecoes/1/presigned-urls`,
      post({ filename: "S.jpg", contentType: "image/jpeg", client_upload_id: "u-s" }, auth))).json();
    await control("POST", "/faults", [{ action: "stall", tier: "storage", afterBytes: 1, ms: 50 }]);
    assert.equal(typeof (await put(presign.urls.original, Buffer.alloc(256 * 1024, 1))), "string");
    await control("POST", "/faults", [{ action: "throttle", tier: "storage", bytesPerSecond: 4 * 1024 * 1024, persist: true }]);
    assert.equal(await put(presign.urls.original, Buffer.alloc(256 * 1024, 2)), 200);
    assert.equal(api.world.objects.get(presign.s3Keys.original).bytes.length, 256 * 1024);
    await control("DELETE", "/faults");
  });
});

test("the server process prints its addresses, answers, and ends with its standard input", async () => {
  const fake = await spawnApiServer(["--ephemeral", "--no-storage", "--seed", "demo"]);
  try {
    assert.equal(fake.seed, "demo");
    assert.deepEqual(Object.keys(fake.listeners), ["tier1", "tier2", "tier3", "tier4", "dashboard", "streaming", "speedtest"]);
    const login = await fetch(`${fake.listeners.tier4}/api/membership/auth/login`, post({ username: "demo2fa", password: "demo1234" }));
    assert.equal((await login.json()).requires_2fa, true);
    const avatar = await fetch(`${fake.listeners.dashboard}/uploads/avatars/demo.png`);
    assert.equal(avatar.headers.get("content-type"), "image/png");
    assert.deepEqual((await fake.log("tier4")).map((e) => e.path), ["/api/membership/auth/login"]);
  } finally {
    assert.equal(await fake.stop(), 0);
  }
});
