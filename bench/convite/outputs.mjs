#!/usr/bin/env node
// The invitation flow's proofs and outputs on the real e2e build under Xvfb, against the fake API:
// a class of N graduates whose originals are large (24 MP by default), proofed in high quality
// (every card scrolled into view and drawn) and then written as JPEG files into a folder and as an
// imposed A4 PDF. Figures per N: seconds of each phase and the peak resident memory of the
// application (native) and of its web process during it. Target: 200 invitations to a PDF with
// the web process under 2 GB.
//
//   node bench/convite/outputs.mjs [--counts 50,200] [--size 6000x4000] [--quick-proofs]
// --quick-proofs switches the proofs to thumbnails ("Provas rápidas") before they are drawn.
// Needs VAMOLI_BINARY (defaults to build/e2e/vamoli-uploader). Uses the fake API's fixed e2e
// addresses: run it alone, or in a private network namespace.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { peakMb, processes, resetPeak, statusMb } from "../lib/processes.mjs";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
process.env.VAMOLI_BINARY ??= path.join(root, "build/e2e/vamoli-uploader");
const { spawnApiServer } = await import(path.join(root, "tests/fakes/api/process.mjs"));
const { freshHome, invoke, startApp, startDisplay, startKeyring, stopAll } = await import(path.join(root, "tests/e2e/lib/harness.mjs"));
const { clickXpath, signInDemo } = await import(path.join(root, "tests/e2e/lib/signin.mjs"));
const { waitFor } = await import(path.join(root, "tests/e2e/lib/webdriver.mjs"));

const args = process.argv.slice(2);
const arg = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const counts = arg("--counts", "50,200").split(",").map(Number);
const size = arg("--size", "6000x4000");
const quickProofs = args.includes("--quick-proofs");


const header = (label) => `//header[contains(@class,"esteira-head")]//button[normalize-space(.)="${label}"]`;
const bodyHas = (session, text) => session.execute(`return document.body.textContent.includes(arguments[0])`, text);
const enabled = (session, xpath) => session.execute(`
  const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  return el !== null && !el.disabled;`, xpath);
const LONG = { timeoutMs: 3_600_000, intervalMs: 500 };

async function phase(pids, run) {
  resetPeak(pids.app);
  resetPeak(pids.web);
  const before = { app: statusMb(pids.app, "VmRSS"), web: statusMb(pids.web, "VmRSS") };
  const start = process.hrtime.bigint();
  await run();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { seconds, app: peakMb(pids.app), web: peakMb(pids.web), before };
}

async function benchOne(n) {
  const display = await startDisplay();
  const home = freshHome();
  const keyring = await startKeyring(home);
  const fake = await spawnApiServer(["--seed", "demo"]);
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "convite-bench-"));
  let app;
  try {
    const turma = `Bench ${n} 2026`;
    await fake.control("POST", "/convites", { turma: { nome: turma, codigo: `B${n}`, quantidade: n, tamanhoFoto: size } });
    // The pictures come from the fake's CDN host, under the fake's test certificate authority.
    app = await startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });
    const session = app.session;
    await session.cmd("POST", "/window/rect", { width: 1400, height: 900 });
    await signInDemo(session);
    const pids = processes(home);

    await clickXpath(session, `//*[@aria-label="Esteira"]`);
    await clickXpath(session, `//button[contains(@class,"esteira-mode")][.//strong[normalize-space(.)="Esteira de Convite"]]`);
    await clickXpath(session, `//button[contains(@class,"convite-turma")][contains(normalize-space(.),"${turma}")]`);
    await waitFor(() => enabled(session, header(`Continuar com ${n} convite(s)`)), { what: "the graduates", timeoutMs: 60000 });
    await clickXpath(session, header(`Continuar com ${n} convite(s)`));
    await waitFor(() => enabled(session, header("Salvar e continuar")), { what: "a new layout", timeoutMs: 60000 });
    await clickXpath(session, header("Salvar e continuar"));
    await waitFor(() => bodyHas(session, "Provas dos convites"), { what: "the proofs" });

    if (quickProofs) await clickXpath(session, `//button[normalize-space(.)="Provas em alta"]`);
    // Proofs: each card scrolled into view until it is drawn.
    const provas = await phase(pids, async () => {
      await session.execute(`
        window.__provas = "running";
        (async () => {
          for (const card of document.querySelectorAll(".convite-prova")) {
            card.scrollIntoView({ block: "center" });
            while (!(card.querySelector("canvas")?.width > 1)) await new Promise((r) => setTimeout(r, 50));
          }
          window.__provas = "done";
        })();`);
      await waitFor(() => session.execute(`return window.__provas === "done"`), { what: "every proof drawn", ...LONG });
    });

    await clickXpath(session, header(`Gerar ${n} convite(s)`));
    await waitFor(() => bodyHas(session, "Saída dos convites"), { what: "the output step" });
    const folder = path.join(out, "pasta");
    fs.mkdirSync(folder);
    await invoke(session, "e2e_answer_dialogs", { answers: [[folder], [path.join(out, "convites.pdf")]] });
    await clickXpath(session, `//button[normalize-space(.)="Escolher pasta"]`);
    await waitFor(() => bodyHas(session, folder), { what: "the folder" });
    await clickXpath(session, `//section[contains(@class,"convite-destino")][.//strong[normalize-space(.)="PDF de impressão"]]//input[@type="checkbox"]`);
    const saida = await phase(pids, async () => {
      await clickXpath(session, header(`Gerar ${n} convite(s)`));
      await waitFor(() => bodyHas(session, "Convites gerados!"), { what: "the finished run", ...LONG });
    });
    const pdfMb = fs.statSync(path.join(out, "convites.pdf")).size / 1e6;
    const files = fs.readdirSync(folder).length;
    return { n, provas, saida, pdfMb, files };
  } finally {
    await stopAll(app, fake, keyring, display);
    fs.rmSync(out, { recursive: true, force: true });
  }
}

const fmt = (x) => x.toFixed(1);
const load = () => os.loadavg().map((x) => x.toFixed(1)).join(" ");
console.log(`Invitations from ${size} originals, 100 × 150 mm at 300 dpi; folder of JPEGs and an A4 PDF; ` +
  `${os.cpus().length} processors, load average ${load()}.`);
for (const n of counts) {
  const r = await benchOne(n);
  console.log(`N = ${n}`);
  const mem = (p) => `peak application ${fmt(p.app)} MB (${fmt(p.before.app)} before), web process ${fmt(p.web)} MB (${fmt(p.before.web)} before)`;
  console.log(`  proofs (${quickProofs ? "thumbnails" : "high quality"}, all drawn): ${fmt(r.provas.seconds)} s; ${mem(r.provas)}`);
  console.log(`  outputs (${r.files} files + PDF of ${fmt(r.pdfMb)} MB): ${fmt(r.saida.seconds)} s; ${mem(r.saida)}` +
    ` (target: web process under 2048 MB, ${Math.max(r.provas.web, r.saida.web) < 2048 ? "met" : "missed"}); load average ${load()}`);
}
