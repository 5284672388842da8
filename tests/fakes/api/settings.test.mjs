// The settings window's fakes: storage use, support reports and the speed-test service's modes.

import assert from "node:assert/strict";
import { test } from "node:test";
import { createInProcessApi } from "./inprocess.mjs";
import { spawnApiServer } from "./process.mjs";

test("storage use and support reports answer a signed-in session", async () => {
  const api = createInProcessApi({ seed: "demo" });
  const session = api.signIn("demo");
  const headers = { authorization: `Bearer ${session.access_token}`, "x-tenant-id": String(session.tenant.id), "content-type": "application/json" };
  const usage = await (await api.fetch(`${api.bases.tier1}/api/storage-usage`, { headers })).json();
  assert.ok(usage.categories.galerias.used_bytes > 0);

  const first = await api.fetch(`${api.bases.tier2}/api/diagnosticos`, { method: "POST", headers, body: JSON.stringify({ app: "uploader" }) });
  const second = await api.fetch(`${api.bases.tier2}/api/diagnosticos`, { method: "POST", headers, body: "{}" });
  assert.deepEqual([(await first.json()).protocolo, (await second.json()).protocolo], ["DG-000001", "DG-000002"]);
  assert.deepEqual(api.world.diagnosticos[0].body, { app: "uploader" });

  const anonymous = await api.fetch(`${api.bases.tier1}/api/diagnosticos`, { method: "POST", body: "{}" });
  assert.equal(anonymous.status, 401);
});

test("the speed-test service takes whole bodies and fails in each of its modes", async () => {
  const fake = await spawnApiServer(["--ephemeral", "--no-storage"]);
  const base = fake.listeners.speedtest;
  const body = new Uint8Array(3 << 20);
  const post = () => fetch(`${base}/__up`, { method: "POST", body, headers: { "content-type": "application/octet-stream" } });
  try {
    assert.equal((await fetch(`${base}/__down?bytes=0`)).status, 200);
    assert.equal((await post()).status, 200);
    assert.equal((await fake.control("GET", "/speedtest")).bytes, body.length);

    await fake.speedTest({ failure: "status-500" });
    assert.equal((await post()).status, 500);
    await fake.speedTest({ failure: "status-413" });
    assert.equal((await post()).status, 413);
    for (const failure of ["refuse", "reset"]) {
      await fake.speedTest({ failure });
      await assert.rejects(post(), TypeError, failure);
    }
  } finally {
    await fake.stop();
  }
});
