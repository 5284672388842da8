// Guards the deploy profiles: production names only public https hosts and never allows
// automation; a broken configuration is refused.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { checkConfiguration, expandProfile } from "../../tools/config-check.mjs";

const dir = process.env.VAMOLI_CONFIG_DIR ?? new URL("../../config", import.meta.url).pathname;
const load = (...parts) => JSON.parse(fs.readFileSync(path.join(dir, ...parts), "utf8"));
const app = load("app.json");
const capability = load("capabilities", "default.json");
const production = load("deploy", "production.json");
const e2e = load("deploy", "e2e.json");

test("both profiles are valid", () => {
  assert.deepEqual(checkConfiguration(app, capability, production), []);
  assert.deepEqual(checkConfiguration(app, capability, e2e), []);
});

test("production is https only, on public hosts, without automation", () => {
  const { csp, httpScope, updaterEndpoint, pageConfig } = expandProfile(app, capability, production);
  assert.equal(production.automation, false);
  assert.equal(httpScope.length, 12);
  for (const pattern of httpScope) assert.match(pattern, /^https:\/\/[^/]+\/\*$/);
  assert.match(updaterEndpoint, /^https:\/\/[^/]+\/uploader-updates\/latest\.json$/);
  for (const base of pageConfig.apiTierBases) assert.match(base, /^https:\/\/[a-z0-9.-]+$/);
  // The policy's ipc and asset sources are the webview's own local forms; every remote host is public.
  const remote = csp.split(/[ ;]+/).filter((s) => s.startsWith("https://"));
  assert.doesNotMatch(JSON.stringify({ remote, httpScope, pageConfig }), /127\.|localhost|\[::1\]|\b10\.|192\.168\./);
});

test("the policy keeps its directives in order with eleven https connect sources", () => {
  const { csp } = expandProfile(app, capability, production);
  const names = csp.split("; ").map((d) => d.split(" ")[0]);
  assert.deepEqual(names, ["default-src", "script-src", "style-src", "font-src", "img-src", "media-src",
    "connect-src", "worker-src", "object-src", "base-uri", "frame-ancestors"]);
  const connect = csp.split("; ")[6].split(" ").filter((s) => s.startsWith("https://"));
  assert.equal(connect.length, 11);
});

test("the capability grants 126 commands to main and child-* windows", () => {
  assert.deepEqual(capability.windows, ["main", "child-*"]);
  assert.equal(Object.values(capability.permissions).flat().length, 126);
});

test("unsafe or broken production profiles are refused", () => {
  const cases = [
    ["plain http tier", { tier1: "http://api.vamoli.com.br" }],
    ["loopback tier", { tier2: "https://127.0.0.1" }],
    ["private address", { cdn: "https://192.168.0.10" }],
    ["localhost speed test", { speedTest: "https://localhost:8443" }],
    ["automation", { automation: true }],
    ["missing host", { streamingApi: undefined }],
    ["bad updater key", { updaterPubkey: "bm90IGEga2V5" }],
    ["tier 4 outside the second domain", { tier4: "https://api.elsewhere.com" }],
    ["test sources", { testSources: ["{dashboard}"] }],
  ];
  for (const [name, change] of cases) {
    const problems = checkConfiguration(app, capability, { ...production, ...change });
    assert.ok(problems.length > 0, name);
  }
});

test("the e2e policy admits pictures and answers from the fakes on every tier and the dashboard", () => {
  const directives = Object.fromEntries(expandProfile(app, capability, e2e).csp.split("; ").map((d) => [d.split(" ")[0], d.split(" ")]));
  for (const origin of [e2e.tier1, e2e.tier4, e2e.dashboard]) {
    for (const name of ["img-src", "media-src", "connect-src"]) assert.ok(directives[name].includes(origin), `${name} ${origin}`);
  }
  assert.equal(directives["connect-src"].filter((s) => s === e2e.tier1).length, 1, "no source twice");
  assert.ok(checkConfiguration(app, capability, { ...e2e, testSources: ["https://example.com"] }).length > 0, "only loopback origins");
});

test("the e2e scope admits every tier base, the dashboard and the streaming API; production keeps its twelve patterns", () => {
  const { httpScope } = expandProfile(app, capability, e2e);
  for (const base of [e2e.tier1, e2e.tier2, e2e.tier3, e2e.tier4, e2e.dashboard, e2e.streamingApi]) {
    assert.equal(httpScope.filter((p) => p === `${base}/*`).length, 1, base);
  }
  assert.equal(expandProfile(app, capability, production).httpScope.length, 12);
});
