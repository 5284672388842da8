// The syno_* commands through vamoli-invoke against the fake FileStation: the real command table,
// arguments as the page sends them, and the originals cache in the user's own cache folder.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { startFake } from "../fakes/lib/fake-http.mjs";
import { createSynology } from "../fakes/peers/synology.mjs";

const tool = process.env.VAMOLI_INVOKE;
const home = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-syno-invoke-"));
const cacheHome = path.join(home, "cache");
let fake;

// The fake runs in this process, so the tool must run without blocking the event loop.
async function invoke(command, args) {
  try {
    const { stdout } = await promisify(execFile)(tool, [command, JSON.stringify(args)], {
      env: { ...process.env, HOME: home, XDG_CACHE_HOME: cacheHome },
    });
    return { ok: true, value: JSON.parse(stdout) };
  } catch (e) {
    return { ok: false, message: e.stdout.trim() };
  }
}

before(async () => {
  fake = await startFake({ name: "synology", handler: createSynology().handler });
});
after(async () => {
  await fake.close();
  fs.rmSync(home, { recursive: true, force: true });
});

const nas = () => ({ host: "127.0.0.1", port: fake.port, https: false, allowInvalidCert: false });

test("syno_login answers a session id, and a wrong password the DSM's text", async () => {
  const login = await invoke("syno_login", { ...nas(), account: "admin", password: "segredo" });
  assert.equal(login.ok, true);
  assert.match(login.value, /^[0-9a-f]{24}$/);
  const wrong = await invoke("syno_login", { ...nas(), account: "admin", password: "errada" });
  assert.deepEqual(wrong, { ok: false, message: "Conta ou senha inválida." });
});

test("originals land in the user's cache folder, private, until the account's cache is cleared", async () => {
  const { value: sid } = await invoke("syno_login", { ...nas(), account: "admin", password: "segredo" });
  const fetched = await invoke("syno_fetch_original", { ...nas(), account: "admin", sid, path: "/photo/2024/IMG_0001.jpg" });
  assert.equal(fetched.ok, true, fetched.message);
  const root = path.join(cacheHome, "app.vamoligraduella.uploader", "vamoli-esteira-syno");
  assert.equal(path.dirname(path.dirname(fetched.value)), root);
  assert.match(path.basename(fetched.value), /^[0-9a-f]+_IMG_0001\.jpg$/);
  assert.equal(fs.statSync(fetched.value).size, 700);
  for (const dir of [root, path.dirname(fetched.value)]) assert.equal(fs.statSync(dir).mode & 0o777, 0o700);
  assert.equal(fs.statSync(fetched.value).mode & 0o777, 0o600);

  const cleared = await invoke("syno_clear_cache", { host: "127.0.0.1", account: "admin" });
  assert.deepEqual(cleared, { ok: true, value: null });
  assert.equal(fs.existsSync(path.dirname(fetched.value)), false);
});
