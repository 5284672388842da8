// The end-to-end harness: a virtual display (Xvfb), the fakes process, WebKitWebDriver on
// 127.0.0.1 and, through it, the e2e-profile binary started with --automation. Every process is
// started here and stopped here, by its own id. Nothing listens or connects beyond 127.0.0.0/8.

import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Session, waitFor } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const fakesServer = path.resolve(here, "../../fakes/server.mjs");

export const binary = process.env.VAMOLI_BINARY;
export const artifacts = process.env.VAMOLI_E2E_ARTIFACTS ?? path.join(os.tmpdir(), "vamoli-e2e-artifacts");
export const identifier = "app.vamoligraduella.uploader";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Stops a child started in a process group of its own, with everything it started. A helper that
// forks while the group is being signalled escapes the signal and can outlive its parent; it holds
// the child's pipes open, and with them this process, which then never ends. What is left of the
// group is killed once the child has ended, and its pipes are closed on this side.
function stopGroup(child) {
  if (!child) return Promise.resolve();
  const kill = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // The group is gone.
    }
  };
  const ended = () => {
    kill("SIGKILL");
    for (const stream of child.stdio) stream?.destroy();
  };
  if (child.exitCode !== null || child.signalCode !== null) {
    ended();
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    const stubborn = setTimeout(() => kill("SIGKILL"), 10000);
    child.once("exit", () => {
      clearTimeout(stubborn);
      ended();
      resolve();
    });
    kill("SIGTERM");
  });
}

// A virtual X display for the whole suite. Without -noreset the server starts itself over each
// time its last client leaves, and a program that connects during that reset is accepted but never
// answered: the next application of a suite then hangs in XOpenDisplay, and WebDriver with it.
// Without -r a key that xdotool releases late on a loaded machine repeats ("foto.jjpg").
export async function startDisplay() {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", "-r"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
    detached: true,
  });
  let text = "";
  const display = await new Promise((resolve, reject) => {
    child.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return { display, stop: () => stopGroup(child) };
}

// A window manager (openbox) on display, for suites that maximise, move or close windows the way
// a desktop does; a bare X server has no one to do that.
export async function startWindowManager(display) {
  const child = spawn("openbox", ["--sm-disable"], {
    env: { PATH: process.env.PATH, DISPLAY: display, HOME: fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-wm-")) },
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  let errors = "";
  child.stderr.on("data", (d) => (errors += d));
  child.once("exit", (code, signal) => (errors += `\nopenbox ended (${code ?? signal})`));
  const managed = () => new Promise((resolve) => {
    const probe = spawn("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: { PATH: process.env.PATH, DISPLAY: display } });
    let out = "";
    probe.stdout.on("data", (d) => (out += d));
    probe.once("exit", () => resolve(/window id/.test(out)));
  });
  try {
    await waitFor(managed, { what: "the window manager" });
  } catch (e) {
    await stopGroup(child);
    throw new Error(`${e.message}: ${errors}`);
  }
  return { stop: () => stopGroup(child) };
}

// The fakes process with the given listeners (see tests/fakes/server.mjs).
export async function startFakes(config) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-fakes-")), "fakes.json");
  fs.writeFileSync(file, JSON.stringify(config));
  const child = spawn(process.execPath, [fakesServer, "--config", file], { stdio: ["pipe", "pipe", "inherit"], detached: true });
  const line = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.split("\n")[0]);
    });
    child.once("exit", (code) => reject(new Error(`the fakes process ended (${code})`)));
  });
  const addresses = JSON.parse(line);
  return {
    ...addresses,
    log: async (name) => (await fetch(`${addresses.control}/log/${name}`)).json(),
    stop: () => {
      child.stdin.end();
      return stopGroup(child);
    },
  };
}

// A fresh user: HOME and the XDG folders under one temporary folder.
export function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-home-"));
  for (const d of ["data", "cache", "config", "runtime"]) fs.mkdirSync(path.join(home, d), { recursive: true, mode: 0o700 });
  return home;
}

export function userDirs(home) {
  return {
    home,
    data: path.join(home, "data", identifier),
    cache: path.join(home, "cache", identifier),
  };
}

// A session bus with a Secret Service of its own (gnome-keyring) for the user in home, to share
// between several starts of the application. The keyring's files stay in home, so one of a later
// bus finds them too. An empty password or an existing keyring folder without the password would
// make the daemon prompt on a display.
export async function startKeyring(home) {
  const script = `eval "$(printf e2e | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
echo "$DBUS_SESSION_BUS_ADDRESS"
exec cat >/dev/null`;
  const child = spawn("dbus-run-session", ["--", "bash", "-c", script], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      XDG_DATA_HOME: path.join(home, "data"),
      XDG_CONFIG_HOME: path.join(home, "config"),
      XDG_CACHE_HOME: path.join(home, "cache"),
      XDG_RUNTIME_DIR: path.join(home, "runtime"),
    },
    stdio: ["pipe", "pipe", "ignore"],
    detached: true,
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    child.once("exit", (code) => reject(new Error(`the keyring's session bus ended (${code})`)));
  });
  return {
    address,
    stop: () => {
      child.stdin.end();
      return stopGroup(child);
    },
  };
}

// Starts WebKitWebDriver (in a D-Bus session of its own, or on the given bus) and a session of
// the application for the user in home. output() is what the application wrote on standard
// output so far. program replaces the application's binary (a copy of it, or a script that runs
// one); env adds variables (a test certificate authority of the download fakes).
export async function startApp({ display, home, bus, program = binary, env: extraEnv = {} }) {
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    LANG: "C.UTF-8",
    // The suite runs as root in CI containers, where WebKit's sandbox cannot start.
    ...(process.getuid?.() === 0 ? { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1" } : {}),
    ...extraEnv,
  };
  const command = bus
    ? ["WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"]
    : ["dbus-run-session", "--", "WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"];
  if (bus) env.DBUS_SESSION_BUS_ADDRESS = bus;
  const driver = spawn(command[0], command.slice(1), {
    env,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  let stdout = "";
  let stderr = "";
  driver.stdout.on("data", (d) => (stdout += d));
  driver.stderr.on("data", (d) => (stderr += d));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`).catch(() => null))?.ok, { what: "WebKitWebDriver" });
  let session;
  try {
    session = await Session.create(base, {
      "webkitgtk:browserOptions": { binary: program, args: ["--automation"] },
    });
  } catch (e) {
    await stopGroup(driver);
    throw new Error(`${e.message}\n${stderr}`);
  }
  return {
    session,
    output: () => stdout,
    errors: () => stderr,
    stop: async () => {
      await session.delete();
      await stopGroup(driver);
    },
  };
}

// The application's processes (the program and its WebKit helpers) of the user in home.
function appProcesses(home) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!/vamoli-uploader|WebKitNetworkProcess|WebKitWebProcess/.test(cmdline)) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) found.push(pid);
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

// Waits until the application of the user in home has ended by itself, as after the user closed
// its last window: WebKit writes local storage to disk while it shuts down, so stopping the
// session before that would lose the last writes.
export async function appExited(home) {
  await waitFor(async () => appProcesses(home).length === 0, { what: "the application to end", timeoutMs: 30000 });
}

// Waits until the application's page has booted and its splash has left, so a suite starts on the
// window's first screen: the page's own splash is gone, the root's spinner (while the window's
// module loads) is gone, and so is the splash that the main window then lays over its screen. A
// script that meets the page while it is being replaced fails ("Could not parse script result"):
// that counts as not rendered yet.
export async function pageRendered(session) {
  try {
    await waitFor(async () => (await session.execute(
      "return document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0 && " +
      "document.querySelector('#boot, .splash, #root > .boot-center > .boot-spinner') === null").catch(() => false)) === true,
    { what: "the page to render" });
  } catch (e) {
    // Where the page stopped: the document's state and the start of what it shows.
    const state = await session.execute(`return JSON.stringify({ url: location.href, readyState: document.readyState,
      root: document.getElementById("root")?.childElementCount ?? null,
      waiting: [...document.querySelectorAll("#boot, .splash, .boot-spinner")].map((n) => n.id || n.className),
      text: document.body?.innerText.slice(0, 300) ?? null })`).catch((error) => `no answer from the page: ${error.message}`);
    e.message += `\n(page: ${state})`;
    throw e;
  }
}

// Stops what a suite started, one after the other in the order given (the application before the
// fakes and the display it uses); one never started is skipped.
export async function stopAll(...running) {
  for (const r of running) await r?.stop();
}

// Keeps a screenshot of the page when a step fails.
export async function withScreenshot(session, name, fn) {
  try {
    return await fn();
  } catch (e) {
    try {
      fs.mkdirSync(artifacts, { recursive: true });
      const file = path.join(artifacts, `${name.replace(/[^A-Za-z0-9_-]+/g, "_")}.png`);
      fs.writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
      e.message += `\n(screenshot: ${file})`;
    } catch {
      // No screenshot when the session itself is gone.
    }
    throw e;
  }
}

// Page-side helpers, run through WebDriver in the page. They speak the bridge's protocol through
// window.__VAMOLI__ with ids of their own, beside the page's own platform layer.
export const pageInvoke = `
  const [cmd, args, done] = arguments;
  const host = window.__VAMOLI__;
  if (!host) return done({ ok: false, error: "no bridge in this page" });
  const id = host.nextId();
  const off = host.connect((m) => {
    if (m.type === "answer" && m.id === id) { off(); done(m.ok ? { ok: true, value: m.value } : { ok: false, error: m.error }); }
  });
  host.post({ id, cmd, args });`;

export async function invoke(session, cmd, args = {}) {
  return session.executeAsync(pageInvoke, cmd, args);
}

// Drops files onto a window as if the user had dragged them there from a file manager: the
// application (an e2e build started with --automation) plays the drop through the window's native
// drag handling, so the page hears enter, over and drop exactly as from a real drag. x and y are
// the pointer in the window's logical pixels; label picks another window than the session's own.
// Resolves to whether the page's drag handler took the drop.
export async function dropPaths(session, paths, { x, y, label } = {}) {
  const answer = await invoke(session, "e2e_drop_paths", { paths, x, y, ...(label ? { label } : {}) });
  if (!answer.ok) throw new Error(`e2e_drop_paths: ${answer.error}`);
  return answer.value;
}
