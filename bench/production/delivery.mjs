#!/usr/bin/env node
// Delivered photos per minute: the studio flow of the real application (e2e build under Xvfb,
// through WebKitWebDriver) sends a demo selection's photos, generated 24 MP JPEG originals, into
// its delivery on the fake API and its object storage: from "Enviar" to "Entrega enviada!", every
// photo rendered at full size ("Níveis automáticos", JPEG 95), queued and uploaded.
//
//   node bench/production/delivery.mjs [--binary build/e2e/vamoli-uploader]
// Uses the e2e profile's fixed fake addresses (127.0.0.11-19:18080): run it in a network namespace
// of its own (unshare -n) when other suites may be running.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const args = process.argv.slice(2);
const k = args.indexOf("--binary");
process.env.VAMOLI_BINARY ??= path.resolve(k >= 0 ? args[k + 1] : path.join(root, "build/e2e/vamoli-uploader"));

const { spawnApiServer } = await import("../../tests/fakes/api/process.mjs");
const { freshHome, startApp, startDisplay, startKeyring, stopAll } = await import("../../tests/e2e/lib/harness.mjs");
const { clickButtonStarting, signedIn, studioToDelivery, until, writeJpegs } = await import("../../tests/e2e/lib/esteira.mjs");

const display = await startDisplay();
const home = freshHome();
const keyring = await startKeyring(home);
const fake = await spawnApiServer(["--seed", "demo", "--discard-uploads"]);
let app;
try {
  const demo = (await fake.world("users")).find((u) => u.username === "demo");
  const chosen = new Map();
  for (const f of await fake.world("selecao_fotos")) if (f.selecionada === 1) chosen.set(f.selecao_id, [...(chosen.get(f.selecao_id) ?? []), f]);
  // The newest concluded selection without a delivery and with the most chosen photos (it shows
  // on the list's first page).
  const comEntrega = new Set((await fake.world("entregas")).map((e) => String(e.SelecaoId)));
  const selecao = (await fake.world("selecoes"))
    .filter((s) => s.tenant_id === demo.tenant_id && s.status === "Concluida" && !comEntrega.has(String(s.id)))
    .sort((a, b) => b.id - a.id)
    .slice(0, 12)
    .sort((a, b) => (chosen.get(b.id)?.length ?? 0) - (chosen.get(a.id)?.length ?? 0))[0];
  const fotos = chosen.get(selecao.id);
  const originals = fs.mkdtempSync(path.join(os.tmpdir(), "delivery-bench-"));
  writeJpegs(originals, fotos.map((f) => f.nome_arquivo), "6000x4000");
  const size = fs.statSync(path.join(originals, fotos[0].nome_arquivo)).size;
  console.log(`selection #${selecao.id}: ${fotos.length} photos, 6000x4000 JPEG originals of ${(size / 1e6).toFixed(1)} MB; ${os.cpus().length} processors, load ${os.loadavg()[0].toFixed(1)}`);

  app = await startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });
  await signedIn(app.session);
  const t0 = Date.now();
  await studioToDelivery(app.session, selecao.id, originals, fotos.length);
  const toReview = Date.now() - t0;
  const t1 = Date.now();
  await clickButtonStarting(app.session, "Enviar");
  await until(app.session, "Entrega enviada!", 1_800_000);
  const sending = (Date.now() - t1) / 1000;
  const entrega = (await fake.world("entregas")).find((e) => String(e.SelecaoId) === String(selecao.id));
  const delivered = (await fake.world("entrega_fotos")).filter((f) => String(f.entrega_id) === String(entrega?.Id)).length;
  console.log(`selection to review (matching, ${fotos.length} previews): ${(toReview / 1000).toFixed(1)} s`);
  console.log(`sending: ${fotos.length} photos rendered at full size and uploaded in ${sending.toFixed(1)} s = ` +
    `${(fotos.length / (sending / 60)).toFixed(1)} photos/min (${delivered} photos in the delivery on the fake)`);
  fs.rmSync(originals, { recursive: true, force: true });
} finally {
  await stopAll(app, fake, keyring, display);
}
