// Every photo arrives exactly once, whatever happens on the way: 300 photos queued for a gallery
// and 60 for a selection (as rows that an earlier session left in the queue database), resumed
// through the resume bar, with the program killed (SIGKILL) three times at random moments and
// started again, a production-detail window taking over rows of a main window whose heartbeat
// went stale while its sends stalled, 503 bursts, a reset mid-body, answers lost after the server
// did its work and a stalled PUT. At the end the fake holds every photo once per target, with its
// bytes and variants, and the queue shows every row done.
// (web/src/uploads/exactlyOnce.test.ts runs the takeover and the lost answers in-process, also
// without the claim fence and without the idempotency key, and shows that the check then fails.)

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { binary, freshHome, invoke, pageRendered, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const GALLERY_PHOTOS = 300;
const SELECTION_PHOTOS = 60;
const LONG = { timeoutMs: 240_000, intervalMs: 250 };

// Random moments that a failing run can repeat: VAMOLI_E2E_SEED=<printed seed>.
const seed = Number(process.env.VAMOLI_E2E_SEED ?? Date.now() % 100_000);
let state = seed;
const random = () => ((state = (state * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));

/** Small distinct JPEGs: one drawn by ffmpeg, each copy with its own bytes after the image's end. */
function makePhotos(dir) {
  const base = path.join(dir, "base.jpg");
  execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1", "-y", base]);
  const bytes = fs.readFileSync(base);
  const photos = [];
  const make = (kind, n) => {
    const name = `EO_${kind}_${String(n).padStart(3, "0")}.jpg`;
    const file = path.join(dir, name);
    fs.writeFileSync(file, Buffer.concat([bytes, Buffer.from(`${kind}-${n}-${seed}`)]));
    photos.push({ kind, name, file });
  };
  for (let i = 1; i <= SELECTION_PHOTOS; i++) make("selecao", i);
  for (let i = 1; i <= GALLERY_PHOTOS; i++) make("gallery", i);
  return photos;
}

async function sql(session, method, query, values = []) {
  const loaded = await invoke(session, "plugin:sql|load", { db: "sqlite:uploads.db" });
  assert.equal(loaded.ok, true, loaded.error);
  const answer = await invoke(session, `plugin:sql|${method}`, { db: loaded.value, query, values });
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
}

async function signIn(session) {
  await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null`), { what: "the login screen" });
  for (const [placeholder, text] of [["voce@exemplo.com", "demo"], ["••••••••", "demo1234"]]) {
    const input = await session.findCss(`input[placeholder="${placeholder}"]`);
    await session.execute(`
      const input = document.querySelector(\`input[placeholder="\${arguments[0]}"]\`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
      input.dispatchEvent(new Event("input", { bubbles: true }));`, placeholder);
    await session.sendKeys(input, text);
  }
  await clickButton(session, "Entrar");
  await waitFor(() => session.execute(`return document.querySelector(".user-btn") !== null`), { what: "the main frame" });
}

async function clickButton(session, label, within = "") {
  const found = await waitFor(
    () => session.cmd("POST", "/element", { using: "xpath", value: `${within}//button[normalize-space(.)="${label}"]` }).catch(() => null),
    { what: `the button ${label}`, timeoutMs: 60_000 },
  );
  await session.click(Object.values(found)[0]);
}

const RESUME_BAR = `//section[@aria-label="Envios pendentes"]`;

/** Resumes what the last run left: all at once, or the one target left. */
async function resumeHeld(session) {
  const offered = await waitFor(() => session.execute(`
    const bar = document.querySelector('[aria-label="Envios pendentes"]');
    if (!bar) return null;
    return [...bar.querySelectorAll("button")].map((b) => b.textContent.trim());`).catch(() => null), { what: "the resume bar", ...LONG });
  await clickButton(session, offered.includes("Retomar tudo") ? "Retomar tudo" : "Retomar", RESUME_BAR);
}

describe("uploads exactly once", () => {
  let display, keyring, fake, app, pidFile, program, dir, photos;
  const home = freshHome();

  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo"]);
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-eo-"));
    photos = makePhotos(dir);
    // The program through a script that notes its process id (to kill it) and trusts the fake's
    // object storage.
    pidFile = path.join(dir, "pid");
    program = path.join(dir, "program.sh");
    fs.writeFileSync(program, `#!/bin/sh\necho $$ > '${pidFile}'\nexport VAMOLI_TEST_CA_FILE='${fake.ca}'\nexec '${binary}' "$@"\n`, { mode: 0o755 });
  });
  after(async () => {
    await app?.stop().catch(() => {});
    await stopAll(fake, keyring, display);
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // A start right after a kill sometimes loses WebKitWebDriver's first answer on a loaded
  // machine; the program's leftovers are killed and the start tried again.
  const leftovers = () => fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((pid) => {
    try {
      return /vamoli-uploader|WebKitWebProcess|WebKitNetworkProcess/.test(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8")) &&
        fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
  const launch = async () => {
    for (let attempt = 1; ; attempt++) {
      try {
        app = await startApp({ display: display.display, home, bus: keyring.address, program });
        await pageRendered(app.session);
        return app;
      } catch (error) {
        await app?.stop().catch(() => {});
        app = undefined;
        if (attempt === 3) throw error;
        console.log(`start ${attempt} failed: ${error.message}`);
        for (const pid of leftovers()) {
          try {
            process.kill(Number(pid), "SIGKILL");
          } catch {
            // already gone
          }
        }
      }
    }
  };
  const kill = async () => {
    process.kill(Number(fs.readFileSync(pidFile, "utf8")), "SIGKILL");
    await app.stop().catch(() => {});
    app = undefined;
  };
  const created = async () => Object.values(await fake.control("GET", "/creations")).reduce((a, b) => a + b, 0);
  const restartAndResume = async (what) => {
    await kill();
    await launch();
    await withScreenshot(app.session, `exactly-once-${what}`, async () => {
      await waitFor(() => app.session.execute(`return document.querySelector(".user-btn") !== null`), { what: "the main frame", ...LONG });
      const left = await sql(app.session, "select", "SELECT COUNT(*) AS n FROM upload_queue WHERE status != 'done'");
      if (left[0].n > 0) await resumeHeld(app.session);
    });
  };

  test("every photo once per target, through kills, a takeover and faults", { timeout: 900_000 }, async () => {
    console.log(`seed ${seed}`);
    const users = await fake.world("users");
    const demo = users.find((u) => u.username === "demo");
    const galeria = (await fake.world("galerias")).find((g) => String(g.tenant_id) === String(demo.tenant_id));
    const selecao = (await fake.world("selecoes")).find((s) => String(s.tenant_id) === String(demo.tenant_id));
    const scope = `${demo.tenant_id}:${demo.id}`;

    // Rows as an earlier session leaves them: pending, with paths.
    const queueRows = async (list) => {
      for (let start = 0; start < list.length; start += 40) {
        const values = [];
        const tuples = list.slice(start, start + 40).map((p, i) => {
          const seq = photos.indexOf(p) + 1;
          const [kind, id, nome] = p.kind === "gallery" ? ["gallery", galeria.id, galeria.nome] : ["selecao", selecao.id, `Seleção ${selecao.id}`];
          values.push(`row-${seq}`, scope, seq, `${kind}:${id}:${p.file}`, `cu-${seed}-${seq}`, kind, Number(id), nome, p.name, p.file,
            fs.statSync(p.file).size, Date.now());
          const b = i * 12;
          return `($${b + 1}, $${b + 2}, $${b + 3}, $${b + 4}, $${b + 5}, $${b + 6}, $${b + 7}, $${b + 8}, $${b + 9}, $${b + 10}, 0, 'pending', $${b + 11}, $${b + 12})`;
        });
        await sql(app.session, "execute", `INSERT INTO upload_queue (id, scope, seq, identity, client_upload_id, target_kind, target_id,
          target_name, name, path, has_blob, status, original_size, updated_at) VALUES ${tuples.join(", ")}`, values);
      }
    };

    await launch();
    await withScreenshot(app.session, "exactly-once-queue", async () => {
      await signIn(app.session);
      // The provider creates the tables once the session is there.
      await waitFor(async () => (await sql(app.session, "select", "SELECT COUNT(*) AS n FROM upload_queue_instances").catch(() => null))?.[0]?.n > 0,
        { what: "the queue's tables" });
      await queueRows(photos.filter((p) => p.kind === "selecao"));
    });

    // The takeover: the main window's PUTs stall and its heartbeat goes stale; a production-detail
    // window opens, takes its rows and sends them. When the main window's sends come back, a
    // refused PUT would fail them: only the fence keeps it from writing over the other window's
    // "done".
    // Long enough for a second window to open and take rows over on a loaded machine.
    const STALL_MS = 60_000;
    await fake.fault({ action: "stall", tier: "storage", method: "PUT", afterBytes: 1, ms: STALL_MS, persist: true });
    await restartAndResume("start");
    await waitFor(async () => (await fake.log()).filter((e) => e.fault === "stall").length >= 3, { what: "stalled PUTs", ...LONG });
    const stuck = await waitFor(async () => {
      const rows = await sql(app.session, "select", "SELECT claimed_by, COUNT(*) AS n FROM upload_queue WHERE status = 'uploading' GROUP BY claimed_by");
      return rows.length === 1 && rows[0].n >= 1 ? rows[0].claimed_by : null;
    }, { what: "the main window's stalled sends", ...LONG });
    const stuckRows = (await sql(app.session, "select", "SELECT id FROM upload_queue WHERE status = 'uploading' AND claimed_by = $1", [stuck]))
      .map((r) => r.id);
    const stalledAt = Date.now();
    let staling = true;
    // Ends with the test's own time at the latest, so a failed step cannot keep the suite alive.
    const staleUntil = Date.now() + 5 * 60_000;
    const stale = (async () => {
      while (staling && Date.now() < staleUntil) {
        await sql(app.session, "execute", "UPDATE upload_queue_instances SET seen_at = 0 WHERE id = $1", [stuck]).catch(() => {});
        await new Promise((r) => setTimeout(r, 200));
      }
    })();
    try {
      await fake.clearFaults();
      const opened = await invoke(app.session, "plugin:webview|create_webview_window", {
        label: "child-producao-eo", url: `index.html?view=producao-detalhe&selecaoId=${selecao.id}`, title: "Produção",
        width: 1040, height: 760, minWidth: 720, minHeight: 520, center: true, resizable: true, decorations: true, focus: false,
      });
      assert.equal(opened.ok, true, opened.error);
      // Once every selection photo exists and no selection row is left undone, no window that holds a
      // claim sends one any more. (A window's opening deletes the done rows it finds.)
      await waitFor(async () => (await fake.world("selecao_fotos")).filter((f) => f.nome_arquivo?.startsWith("EO_")).length === SELECTION_PHOTOS &&
        (await sql(app.session, "select", "SELECT COUNT(*) AS n FROM upload_queue WHERE target_kind = 'selecao' AND status != 'done'"))[0].n === 0,
      { what: "the selection's rows done", timeoutMs: 120_000 }).catch(async (error) => {
        const rows = await sql(app.session, "select", "SELECT target_kind, status, claimed_by, error, COUNT(*) AS n FROM upload_queue GROUP BY 1, 2, 3, 4");
        const instances = await sql(app.session, "select", "SELECT * FROM upload_queue_instances");
        const windows = await invoke(app.session, "plugin:window|get_all_windows", {});
        error.message += `\nqueue ${JSON.stringify(rows)}\ninstances ${JSON.stringify(instances)} stuck ${stuck}\nwindows ${JSON.stringify(windows)}`;
        throw error;
      });
      const taken = await sql(app.session, "select",
        `SELECT COUNT(*) AS n FROM upload_queue WHERE claimed_by != $1 AND id IN (${stuckRows.map((_, i) => `$${i + 2}`).join(", ")})`, [stuck, ...stuckRows]);
      assert.ok(taken[0].n > 0, "the production-detail window took over rows of the main window");
      await fake.fault({ action: "status", status: 403, tier: "storage", method: "PUT", persist: true });
      // The fault window lasts until the main window's stalled sends have come back and retried.
      await new Promise((r) => setTimeout(r, Math.max(0, stalledAt + STALL_MS + 5_000 - Date.now())));
    } finally {
      staling = false;
    }
    await stale;
    await fake.clearFaults();

    // The gallery under faults and three kills at random moments.
    const galleryRoute = `/api/galleries/${galeria.id}/photos`;
    // At most four failures per burst: even one photo that meets them all still has a fifth try.
    const galleryFaults = async () => {
      await fake.clearFaults();
      await fake.fault([
        { action: "status", status: 503, match: galleryRoute, times: 2 },
        { action: "reset", match: galleryRoute },
        { action: "drop-answer", match: galleryRoute },
        { action: "delay", ms: 1500, match: galleryRoute, times: 2 },
      ]);
    };
    // The gallery's rows join the queue the same way, and go up after a restart.
    await queueRows(photos.filter((p) => p.kind === "gallery"));
    await galleryFaults();
    await restartAndResume("gallery");
    for (const [n, [lo, hi]] of [[100, 150], [180, 240], [270, 330]].entries()) {
      const at = between(lo, hi);
      await waitFor(async () => (await created()) >= at, { what: `${at} photos created`, ...LONG });
      await restartAndResume(`kill-${n + 1}`);
      await galleryFaults();
    }

    await withScreenshot(app.session, "exactly-once-end", async () => {
      await waitFor(async () => {
        const rows = await sql(app.session, "select", "SELECT status, COUNT(*) AS n FROM upload_queue GROUP BY status");
        const failed = await sql(app.session, "select", "SELECT name, error FROM upload_queue WHERE status = 'error'");
        assert.deepEqual(failed, [], "no row failed");
        // (A restart after the last photo finds only done rows, and its opening deletes them.)
        return rows.every((r) => r.status === "done");
      }, { what: "every row done", ...LONG });
      await waitFor(() => app.session.execute(`const indicator = document.querySelector(".upload-indicator");
        return indicator === null || indicator.textContent.includes("Concluído");`), { what: "the indicator's Concluído" });
    });

    const creations = await fake.control("GET", "/creations");
    const fotos = (await fake.world("galeria_fotos")).filter((f) => String(f.galeria_id) === String(galeria.id) && f.nome_original?.startsWith("EO_"));
    const selFotos = (await fake.world("selecao_fotos")).filter((f) => String(f.selecao_id) === String(selecao.id) && f.nome_arquivo?.startsWith("EO_"));
    const ca = fs.readFileSync(fake.ca);
    const get = (url) => new Promise((resolve, reject) => {
      https.request(url, { ca }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve({ status: res.statusCode, bytes: Buffer.concat(chunks) }));
      }).on("error", reject).end();
    });
    for (const p of photos) {
      const bytes = fs.readFileSync(p.file);
      if (p.kind === "gallery") {
        assert.equal(creations[`gallery:${galeria.id}:${p.name}`], 1, `${p.name} created once`);
        const mine = fotos.filter((f) => f.nome_original === p.name);
        assert.equal(mine.length, 1, `${p.name} once in the gallery`);
        const stored = await fetch(fake.listeners.dashboard + mine[0].url_original);
        assert.ok(Buffer.from(await stored.arrayBuffer()).equals(bytes), `${p.name} sent byte for byte`);
      } else {
        assert.equal(creations[`selecao_fotos:${selecao.id}:${p.name}`], 1, `${p.name} created once`);
        const mine = selFotos.filter((f) => f.nome_arquivo === p.name);
        assert.equal(mine.length, 1, `${p.name} once in the selection`);
        const original = await fetch(fake.listeners.dashboard + mine[0].url_original);
        assert.ok(Buffer.from(await original.arrayBuffer()).equals(bytes), `${p.name}: the original byte for byte`);
        for (const variant of ["medium", "thumbnail"]) {
          const key = `selecoes/${selecao.id}/${mine[0].client_upload_id}/${variant}-${p.name}`;
          const object = await get(`${fake.listeners.storage}/vamoli-fotos/${key.split("/").map(encodeURIComponent).join("/")}`);
          assert.equal(object.status, 200, `${p.name}: the ${variant} variant`);
          assert.ok(object.bytes.subarray(0, 2).equals(Buffer.from([0xff, 0xd8])), `${p.name}: the ${variant} is a JPEG`);
        }
      }
    }
    assert.equal(fotos.length, GALLERY_PHOTOS);
    assert.equal(selFotos.length, SELECTION_PHOTOS);
    assert.ok((await fake.log()).some((e) => e.fault === "reset"), "a send was cut mid-body");
  });
});
