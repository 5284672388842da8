// The video product on the real binary against the fakes: a generated 3-second clip published from
// the upload window with the real ffmpeg (probe, HLS packaging, presigned uploads into the fake
// object store over TLS, complete, the catalogue record, the work folder removed), and the detail
// window playing the sandbox's HLS video.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnApiServer } from "../fakes/api/process.mjs";
import { freshHome, identifier, invoke, startApp, startDisplay, startKeyring, stopAll, withScreenshot } from "./lib/harness.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const SLOW = { timeoutMs: 120000 };

async function field(session, placeholder, text) {
  const element = await waitFor(() => session.findCss(`input[placeholder="${placeholder}"]`).catch(() => null),
    { what: `the field ${placeholder}` });
  await session.sendKeys(element, text);
}

async function clickXpath(session, xpath, what, options = {}) {
  const element = await waitFor(
    () => session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null),
    { what, ...options },
  );
  await session.click(Object.values(element)[0]);
}

const clickButton = (session, label, options) =>
  clickXpath(session, `//button[normalize-space(.)="${label}"]`, `the button ${label}`, options);

const textShown = (session, text) =>
  session.execute("return document.body.innerText.includes(arguments[0])", text).catch(() => false);

describe("the video product", () => {
  let display, keyring, fake, app, session, main;
  const home = freshHome();
  const clip = path.join(home, "formatura.mp4");

  // Switches WebDriver to the window whose page has this label, waiting for it to appear.
  async function switchToLabel(label) {
    return waitFor(async () => {
      for (const handle of await session.windowHandles()) {
        await session.cmd("POST", "/window", { handle });
        if ((await session.execute("return window.__VAMOLI__ && window.__VAMOLI__.label").catch(() => null)) === label) return handle;
      }
      return null;
    }, { what: `the window ${label}` });
  }

  before(async () => {
    execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=30",
      "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip]);
    display = await startDisplay();
    keyring = await startKeyring(home);
    fake = await spawnApiServer(["--seed", "demo"]);
    app = await startApp({ display: display.display, home, bus: keyring.address, env: { VAMOLI_TEST_CA_FILE: fake.ca } });
    session = app.session;
    main = await session.cmd("GET", "/window");
    await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null && document.querySelector(".splash") === null`),
      { what: "the login screen" });
    await field(session, "voce@exemplo.com", "demo");
    await field(session, "••••••••", "demo1234");
    await clickButton(session, "Entrar");
    await clickXpath(session, `//button[contains(@class,"nav-btn")][@aria-label="GraduellaTv"]`, "the GraduellaTv section");
    await waitFor(() => textShown(session, "Colação Medicina 2025"), { what: "the video list" });
  });
  after(() => stopAll(app, fake, keyring, display));

  test("publishes a clip converted here with the real ffmpeg", async () => {
    await withScreenshot(session, "video-publish", async () => {
      await session.cmd("POST", "/window", { handle: main });
      await clickButton(session, "Enviar vídeo");
      await switchToLabel("child-gtv-upload");
      await waitFor(() => textShown(session, "Componentes de mídia prontos"), { what: "the media tools (Debian's ffmpeg)" });
      const queued = await invoke(session, "e2e_answer_dialogs", { answers: [[clip]] });
      assert.equal(queued.ok, true, queued.error);
      await clickXpath(session, `//button[contains(@class,"gtv-drop")]`, "the file chooser");
      await waitFor(() => textShown(session, "O vídeo está no padrão"), { what: "the probe advice" });
      const title = await session.execute(`return document.querySelector('input[placeholder="Título do vídeo"]').value`);
      assert.equal(title, "formatura");
      await fake.clearLog();
      await clickButton(session, "Converter e enviar");
      await waitFor(() => textShown(session, "Concluir"), { what: "the end of the publication", ...SLOW });
      // The success toast sits over the footer for a few seconds.
      await waitFor(() => session.execute(`return document.querySelector(".toast") === null`), { what: "the toast to leave" });

      const log = await fake.log();
      const presigned = log.filter((e) => e.tier === "streaming" && e.path.endsWith("/presign")).flatMap((e) => e.body.files);
      const put = log.filter((e) => e.tier === "storage" && e.method === "PUT").map((e) => decodeURIComponent(e.path));
      assert.ok(presigned.includes("thumbs/poster.jpg") && presigned.some((f) => f.endsWith("/playlist.m3u8")), presigned.join(" "));
      for (const file of presigned) assert.ok(put.some((p) => p.endsWith(`/${file}`)), `${file} reached the store`);

      const created = log.find((e) => e.method === "POST" && e.path === "/api/graduella-tv/admin/videos");
      const init = log.find((e) => e.path === "/api/videos/package/init");
      assert.equal(init.body.title, "formatura");
      const videoId = created.body.provider_video_id;
      assert.match(videoId, /^vid_/);
      assert.equal(created.body.provider, "graduellatv");
      assert.equal(created.body.status, "ativo");
      assert.match(created.body.video_hls_url, new RegExp(`/${videoId}/master\\.m3u8$`));
      assert.equal(created.body.is_publica, true);

      const work = path.join(home, "cache", identifier, "gtv-package", videoId);
      assert.equal(fs.existsSync(work), false, `${work} was removed`);
      // The click closes its own window, and WebDriver may lose the click's answer with it.
      await clickButton(session, "Concluir").catch((e) => {
        if (e.value?.error !== "no such window") throw e;
      });
      // The window closes once the list has been told.
      await waitFor(async () => !(await session.windowHandles()).some((h) => h !== main), { what: "the upload window to close" });
    });
  });

  test("the detail window plays the sandbox's HLS video", async () => {
    await withScreenshot(session, "video-detail", async () => {
      await session.cmd("POST", "/window", { handle: main });
      await clickXpath(session, `//button[contains(@class,"gtv-card")][.//strong[normalize-space(.)="Colação Medicina 2025"]]`, "the video card");
      await switchToLabel(await waitFor(async () => {
        for (const handle of await session.windowHandles()) {
          await session.cmd("POST", "/window", { handle });
          const label = await session.execute("return window.__VAMOLI__ && window.__VAMOLI__.label").catch(() => null);
          if (label?.startsWith("child-gtv-video-")) return label;
        }
        return null;
      }, { what: "the detail window" }));
      await waitFor(() => session.execute(`return document.querySelector("video") !== null`), { what: "the player" });
      // Muted, a script may start playback without a user's gesture.
      // play() is asked again only while paused: a call during loading restarts nothing, but a loaded
      // machine may take long to buffer the first segments.
      // Under load WebKitGTK's media pipeline can stall before its first frame with the segments
      // already buffered (readyState 1, no frame decoded); a viewer's seek restarts it, so the test
      // seeks once the position has not moved for ten seconds.
      let still = { at: -1, since: Date.now() };
      await waitFor(async () => {
        const t = await session.execute(`const v = document.querySelector("video"); v.muted = true; if (v.paused) v.play().catch(() => {}); return v.currentTime`);
        if (t !== still.at) still = { at: t, since: Date.now() };
        else if (Date.now() - still.since > 10000) {
          await session.execute(`const v = document.querySelector("video"); if (v.buffered.length) v.currentTime = v.buffered.start(0) + 0.2;`);
          still = { at: -1, since: Date.now() };
        }
        return t > 0.5;
      }, { what: "the video to play", timeoutMs: 120000, intervalMs: 500 }).catch(async (e) => {
        const media = await session.execute(`const v = document.querySelector("video");
          return { src: v.currentSrc, readyState: v.readyState, networkState: v.networkState, paused: v.paused,
            currentTime: v.currentTime, error: v.error && v.error.code,
            buffered: Array.from({ length: v.buffered.length }, (_, i) => [v.buffered.start(i), v.buffered.end(i)]),
            frames: v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality().totalVideoFrames : null,
            message: document.querySelector(".gtv-player__error")?.textContent ?? null }`).catch(() => null);
        throw new Error(`${e.message}: ${JSON.stringify(media)}`);
      });
      assert.equal(await session.execute(`return document.querySelector(".gtv-player__error")?.textContent ?? null`), null);
    });
  });
});
