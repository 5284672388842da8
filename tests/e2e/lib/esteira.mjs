// Driving the production line ("Esteira") through its screens, for the end-to-end suite and the
// delivery benchmark: clicks that wait for a step's button to be enabled, texts the flow shows,
// generated originals, and the user's own quit.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { appExited, invoke } from "./harness.mjs";
import { buttonXpath, signInDemo } from "./signin.mjs";
import { waitFor } from "./webdriver.mjs";

// Rendering full-size photos on a loaded two-core machine takes its time: waits on the flow's own
// progress get minutes, not the harness's default minute.
export const LONG = Number(process.env.E2E_LONG ?? 240000);

export const shown = (session, text) =>
  session.execute(`return document.body.innerText.includes(arguments[0])`, text).catch(() => false);
export const until = (session, text, timeoutMs = LONG) => waitFor(() => shown(session, text), { what: `"${text}"`, timeoutMs });

// Clicks the element once it exists and is enabled (a step's primary button is disabled while the
// step works).
export async function click(session, xpath, what = xpath, timeoutMs = LONG) {
  const element = await waitFor(async () => {
    const found = await session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null);
    if (!found) return null;
    const id = Object.values(found)[0];
    return (await session.cmd("GET", `/element/${id}/enabled`).catch(() => false)) ? id : null;
  }, { what, timeoutMs });
  await session.click(element);
}
export const clickButton = (session, label) => click(session, buttonXpath(label), `the button ${label}`);
export const clickButtonStarting = (session, label) =>
  click(session, `//button[starts-with(normalize-space(.),"${label}")]`, `the button ${label}…`);

// Signed in already when the session was remembered across a restart; else through the login.
export async function signedIn(session) {
  const where = await waitFor(() => session.execute(
    `if (document.querySelector(".splash")) return null;
     if (document.querySelector(".user-btn")) return "frame";
     return document.querySelector(".login-card") ? "login" : null;`).catch(() => null), { what: "the login screen or the main frame" });
  if (where === "login") await signInDemo(session);
}

export const openProductionLine = (session) => click(session, `//*[@aria-label="Esteira"]`, "the production line");

/** Test-pattern JPEGs of the given size with the given names (noise gives them a camera's weight). */
export function writeJpegs(folder, names, size = "1600x1000") {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${size}:rate=1`, "-vf", "noise=alls=12:allf=t",
    "-frames:v", String(names.length), "-q:v", "3", path.join(folder, "frame-%03d.jpg")]);
  names.forEach((name, i) => fs.renameSync(path.join(folder, `frame-${String(i + 1).padStart(3, "0")}.jpg`), path.join(folder, name)));
}

export async function answerDialogs(session, answers) {
  const answer = await invoke(session, "e2e_answer_dialogs", { answers });
  if (!answer.ok) throw new Error(`e2e_answer_dialogs: ${answer.error}`);
}

/** The studio flow from the selection to its delivery step, the originals in one local folder. */
export async function studioToDelivery(session, selecaoId, originals, count) {
  await openProductionLine(session);
  await clickButtonStarting(session, "Esteira do Estúdio");
  await click(session, `//button[contains(@class,"esteira-selecao")][.//small[normalize-space(.)="#${selecaoId}" or starts-with(normalize-space(.),"#${selecaoId} ·")]]`,
    "the selection");
  await until(session, "Onde estão os originais?");
  await answerDialogs(session, [[originals]]);
  await clickButton(session, "Adicionar pasta");
  await until(session, `${count} em JPEG local`);
  await clickButton(session, "Continuar");
  await clickButtonStarting(session, "Processar");
  await until(session, `${count} editada(s)`);
  await clickButtonStarting(session, "Aprovar e continuar");
  await until(session, "Enviar para a Entrega");
}

// The user quits with the window's own close button; WebKit writes the window's storage while the
// program ends, so the next start reads what the page saved last.
export async function quit(app, home) {
  // The application ends during the click, so WebDriver may report the click itself as failed.
  await click(app.session, `//button[@aria-label="Fechar"]`, "the close button").catch(() => {});
  await appExited(home);
  await app.stop();
}
