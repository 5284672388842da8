// Signing in and out on the real binary, against the fake business API, with a real Secret
// Service (gnome-keyring on a session bus of the suite's own): the two-factor step, "Manter
// conectado" across restarts, the window's login and application sizes, and a sign-out that
// reaches the main window from a child window and, started in the settings window, lasts past a
// restart.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { appExited, freshHome, invoke, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const LOGIN_SIZE = { width: 460, height: 640 };
const APP_SIZE = { width: 1280, height: 840 };

// The page's own state, read through the DOM; the boot splash covers the first screen for a while.
const onLoginScreen = (session) =>
  session.execute(`return document.querySelector(".login-card") !== null && document.querySelector(".splash") === null`);
const userShown = (session) => session.execute(`
  return document.querySelector(".splash") === null ? document.querySelector(".user-btn__name")?.textContent ?? null : null`);

async function windowSize(session, want) {
  return waitFor(async () => {
    const { width, height } = await session.windowRect();
    return width === want.width && height === want.height;
  }, { what: `the window at ${want.width}x${want.height}` });
}

async function field(session, placeholder, text) {
  const element = await waitFor(() => session.findCss(`input[placeholder="${placeholder}"]`).catch(() => null),
    { what: `the field ${placeholder}` });
  // Empty what the field holds (the last e-mail is filled in) the way React hears it, then type.
  await session.execute(`
    const input = document.querySelector(\`input[placeholder="\${arguments[0]}"]\`);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));`, placeholder);
  await session.sendKeys(element, text);
}

async function clickXpath(session, xpath, what) {
  const element = await waitFor(
    () => session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null),
    { what },
  );
  await session.click(Object.values(element)[0]);
}

const clickButton = (session, label) =>
  clickXpath(session, `//button[normalize-space(.)="${label}"]`, `the button ${label}`);

// The user menu's items act on the mouse press, which a WebDriver click makes too.
async function chooseFromUserMenu(session, label) {
  await session.click(await session.findCss(".user-btn"));
  await clickXpath(session, `//*[@role="menuitem"][normalize-space(.)="${label}"]`, `the menu item ${label}`);
}

// Opens "Configurações" from the user menu and switches to its window; answers the main window.
async function openSettings(session) {
  const main = await session.cmd("GET", "/window");
  await chooseFromUserMenu(session, "Configurações");
  const handles = await waitFor(async () => {
    const list = await session.windowHandles();
    return list.length === 2 ? list : null;
  }, { what: "the settings window" });
  await session.cmd("POST", "/window", { handle: handles.find((h) => h !== main) });
  return main;
}

const storedSession = async (session) => {
  const answer = await invoke(session, "secret_get", { key: "session.current" });
  assert.equal(answer.ok, true, answer.error);
  return answer.value === null ? null : JSON.parse(answer.value);
};

async function signIn(session, user, { remember = true, code } = {}) {
  await waitFor(() => onLoginScreen(session), { what: "the login screen" });
  await field(session, "voce@exemplo.com", user);
  await field(session, "••••••••", "demo1234");
  if (!remember) await session.click(await session.findCss(".login-check input"));
  await clickButton(session, "Entrar");
  if (code) {
    await field(session, "000000", code);
    await clickButton(session, "Verificar e entrar");
  }
  await waitFor(() => userShown(session), { what: "the main frame" });
}

// The user closes the application with the window's own button and waits for it to end, so WebKit
// has written its storage to disk.
async function quit(app, home) {
  // The application ends during the click, so WebDriver may report the click itself as failed.
  await clickXpath(app.session, `//button[@aria-label="Fechar"]`, "the close button").catch(() => {});
  await appExited(home);
  await app.stop();
}

describe("signing in and out", () => {
  let display, keyring, fake;
  const home = freshHome();
  before(async () => {
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo", "--no-storage"]);
  });
  after(() => stopAll(fake, keyring, display));

  const launch = () => startApp({ display: display.display, home, bus: keyring.address });

  test("a remembered two-factor login survives a restart and the window follows the session", async () => {
    let app = await launch();
    try {
      await withScreenshot(app.session, "login-2fa", async () => {
        await waitFor(() => onLoginScreen(app.session), { what: "the login screen" });
        await windowSize(app.session, LOGIN_SIZE);
        // The tab row stays in place whichever tab is shown, however tall its contents.
        const tabsTop = () => app.session.execute("return Math.round(document.querySelector('.login-tabs').getBoundingClientRect().top)");
        const top = await tabsTop();
        for (const tab of ["QR Code", "Código", "Senha"]) {
          await clickButton(app.session, tab);
          await waitFor(() => app.session.execute(
            "return document.querySelector('.login-tab.is-active')?.textContent === arguments[0]", tab), { what: `the tab ${tab}` });
          assert.equal(await tabsTop(), top, tab);
        }
        await fake.clearLog();
        await signIn(app.session, "demo2fa", { code: "123456" });
        assert.match(await userShown(app.session), /Bruna Seguro/);
        await windowSize(app.session, APP_SIZE);
        const paths = (await fake.log()).map((e) => `${e.method} ${e.path}`);
        assert.deepEqual(paths.slice(0, 2), ["POST /api/membership/auth/login", "POST /api/membership/auth/2fa/login"]);
        assert.equal((await storedSession(app.session))?.user.username, "demo2fa");
      });
      await quit(app, home);

      await fake.clearLog();
      app = await launch();
      await withScreenshot(app.session, "login-restart", async () => {
        await waitFor(() => userShown(app.session), { what: "the main frame after the restart" });
        await windowSize(app.session, APP_SIZE);
        const me = await waitFor(async () => (await fake.log()).find((e) => e.path === "/api/membership/auth/me"),
          { what: "the current user's refresh" });
        assert.match(me.headers.authorization, /^Bearer /);

        await chooseFromUserMenu(app.session, "Sair");
        await waitFor(() => onLoginScreen(app.session), { what: "the login screen after signing out" });
        await windowSize(app.session, LOGIN_SIZE);
        assert.equal(await storedSession(app.session), null);
      });
    } finally {
      await app.stop();
    }
  });

  test("a login without \"Manter conectado\" is gone after a restart", async () => {
    let app = await launch();
    try {
      await withScreenshot(app.session, "login-not-remembered", async () => {
        await signIn(app.session, "demo", { remember: false });
        assert.equal(await storedSession(app.session), null);
      });
      await quit(app, home);
      app = await launch();
      await withScreenshot(app.session, "login-not-remembered-restart", async () => {
        await waitFor(() => onLoginScreen(app.session), { what: "the login screen after the restart" });
        assert.equal(await userShown(app.session), null);
      });
    } finally {
      await app.stop();
    }
  });

  test("\"Sair\" in the settings window signs out for good: a restart shows the login screen", async () => {
    let app = await launch();
    try {
      await withScreenshot(app.session, "login-settings-signout", async () => {
        const { session } = app;
        await signIn(session, "demo");
        assert.equal((await storedSession(session))?.user.username, "demo");
        await windowSize(session, APP_SIZE);
        const main = await openSettings(session);
        await clickXpath(session, `//button[contains(@class,"settings__tab")][normalize-space(.)="Conta"]`, "the tab Conta");
        await clickButton(session, "Sair");
        // The settings window closes once the remembered session has left the keyring.
        await waitFor(async () => (await session.windowHandles()).length === 1, { what: "the settings window to close" });
        await session.cmd("POST", "/window", { handle: main });
        await waitFor(() => onLoginScreen(session), { what: "the main window's login screen" });
        assert.equal(await storedSession(session), null);
      });
      await quit(app, home);
      app = await launch();
      await withScreenshot(app.session, "login-settings-signout-restart", async () => {
        await waitFor(() => onLoginScreen(app.session), { what: "the login screen after the restart" });
        assert.equal(await userShown(app.session), null);
        assert.equal(await storedSession(app.session), null);
      });
    } finally {
      await app.stop();
    }
  });

  test("a sign-out in a child window signs the main window out", async () => {
    const app = await launch();
    const { session } = app;
    try {
      await withScreenshot(session, "login-child-signout", async () => {
        await signIn(session, "demo");
        // The user button moves as the window grows out of the login size; a click meanwhile misses it.
        await windowSize(session, APP_SIZE);
        const main = await openSettings(session);
        // The settings window read the remembered session at its mount.
        await waitFor(() => session.execute(`return document.querySelector("h1")?.textContent === "Configurações"`),
          { what: "the settings window's page" });
        // The settings screen's sign-out announces itself to every window.
        assert.deepEqual(await invoke(session, "plugin:event|emit", { event: "uploader:signout", payload: null }),
          { ok: true, value: null });
        await session.cmd("POST", "/window", { handle: main });
        await waitFor(() => onLoginScreen(session), { what: "the main window's login screen" });
        await windowSize(session, LOGIN_SIZE);
      });
    } finally {
      await app.stop();
    }
  });
});
