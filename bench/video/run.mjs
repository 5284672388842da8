// The publishing split of a video, step by step, beside the same work done by hand with the tools:
//
//   node bench/video/run.mjs [--invoke build/e2e/vamoli-invoke] [--seconds 60] [--runs 3]
//
// A generated clip (default 60 s of 720p30, H.264 and AAC) goes through the native video commands
// of the real command table (vamoli-invoke): gtv_probe, gtv_package with the streaming fake's recipe,
// gtv_put_file for every package file to presigned URLs of the fake object store over TLS (four at
// a time, as the upload window does), and the complete call. The peers: ffprobe with the same
// arguments, the very ffmpeg command lines that gtv_package ran (recorded by a pass-through
// wrapper installed as the managed ffmpeg), and curl PUTs of the same files, four at a time.
// Our steps run in one `vamoli-invoke --batch` process kept for the run, as the application keeps
// its own (the upload's client and its warm connections live across the files); that process's
// start-up is printed apart. Figures: seconds per step (median of the runs, ours and by hand in
// turn) and the ratio ours ÷ by hand, with the load average. Uses the e2e profile's fixed fake
// addresses (nothing else may hold them).

import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawnApiServer } from "../../tests/fakes/api/process.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const invokeTool = path.resolve(arg("invoke", path.join(root, "build/e2e/vamoli-invoke")));
const seconds = Number(arg("seconds", "60"));
const runs = Number(arg("runs", "3"));
const APP_ID = "app.vamoligraduella.uploader";

const home = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-bench-video-"));
const env = { ...process.env, XDG_CACHE_HOME: path.join(home, "cache"), XDG_DATA_HOME: path.join(home, "data") };
const argvLog = path.join(home, "ffmpeg-argv.jsonl");

// The managed-tools folder wins over the system's: a wrapper there records each command line and
// hands it to the system's ffmpeg unchanged.
const bin = path.join(env.XDG_DATA_HOME, APP_ID, "media-tools", "bin");
fs.mkdirSync(bin, { recursive: true });
fs.writeFileSync(path.join(bin, "ffmpeg"), `#!/usr/bin/env node
const fs = require("node:fs");
fs.appendFileSync(${JSON.stringify(argvLog)}, JSON.stringify(process.argv.slice(2)) + "\\n");
const r = require("node:child_process").spawnSync("/usr/bin/ffmpeg", process.argv.slice(2), { stdio: "inherit" });
process.exit(r.status ?? 1);
`, { mode: 0o755 });
fs.symlinkSync("/usr/bin/ffprobe", path.join(bin, "ffprobe"));

const clip = path.join(home, "source.mp4");
execFileSync("ffmpeg", ["-nostdin", "-v", "error", "-f", "lavfi", "-i", `testsrc2=duration=${seconds}:size=1280x720:rate=30`,
  "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
  "-c:a", "aac", "-shortest", clip]);

const now = () => performance.now() / 1000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const loads = [];
const startup = [];

function run(cmd, args, options = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { env, stdio: ["pipe", "pipe", "pipe"], ...options });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    if (options.input) child.stdin.end(options.input);
    else child.stdin.end();
    child.on("exit", (code) => (code === 0 ? resolve(out) : reject(new Error(`${cmd} ${args[0]}: ${code}\n${out}\n${err.slice(-2000)}`))));
  });
}
/**
 * One vamoli-invoke process kept for many calls (`--batch`), as the application keeps its own:
 * its clients, connections and caches live across the calls. Calls go in as lines and may be
 * under way together; each answer comes back as a line.
 */
function batchTool() {
  const child = spawn(invokeTool, ["--batch"], { env, stdio: ["pipe", "pipe", "pipe"] });
  const waiting = new Map();
  let nextId = 0;
  let rest = "";
  let err = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    const lines = (rest + chunk).split("\n");
    rest = lines.pop();
    for (const line of lines) {
      const answer = JSON.parse(line);
      const call = waiting.get(answer.id);
      waiting.delete(answer.id);
      if (answer.ok) call.resolve(answer.value);
      else call.reject(new Error(`${call.cmd}: ${answer.error}`));
    }
  });
  child.stderr.on("data", (d) => (err = (err + d).slice(-4000)));  // progress records, read so the pipe never fills
  const ended = new Promise((resolve) => child.on("exit", (code) => {
    for (const call of waiting.values()) call.reject(new Error(`vamoli-invoke --batch ended (${code}): ${err}`));
    resolve(code);
  }));
  return {
    call: (cmd, args) => new Promise((resolve, reject) => {
      const id = ++nextId;
      waiting.set(id, { cmd, resolve, reject });
      child.stdin.write(JSON.stringify({ id, cmd, args }) + "\n");
    }),
    close: () => {
      child.stdin.end();
      return ended;
    },
  };
}

/** Runs the jobs with at most `limit` at once. */
async function pool(jobs, limit) {
  let next = 0;
  await Promise.all(Array.from({ length: Math.min(limit, jobs.length) }, async () => {
    while (next < jobs.length) await jobs[next++]();
  }));
}

const fake = await spawnApiServer(["--seed", "demo"]);
env.VAMOLI_TEST_CA_FILE = fake.ca;
const session = await fake.control("POST", "/sessions", { user: "demo" });
const streaming = async (p, body) => {
  const res = await fetch(fake.listeners.streaming + p, {
    method: "POST",
    headers: { authorization: `Bearer ${session.access_token}`, "x-tenant-id": String(session.tenant.id), "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${p}: ${res.status} ${await res.text()}`);
  return res.json();
};
await fake.streaming({
  recipe: {
    codec: "h264", segmentSeconds: 4, renditions: [
      { label: "720p", width: 1280, height: 720, videoBitrateKbps: 2800, maxrateKbps: 2996, bufsizeKbps: 4200, audioBitrateKbps: 128 },
      { label: "480p", width: 854, height: 480, videoBitrateKbps: 1400, maxrateKbps: 1498, bufsizeKbps: 2100, audioBitrateKbps: 96 },
      { label: "360p", width: 640, height: 360, videoBitrateKbps: 800, maxrateKbps: 856, bufsizeKbps: 1200, audioBitrateKbps: 96 },
    ],
  },
});

const times = { probe: [[], []], convert: [[], []], upload: [[], []], complete: [[]] };
try {
  for (let r = 0; r < runs; r++) {
    loads.push(os.loadavg()[0]);
    // The steps run in one kept process, as in the application; its start-up (to the answer of a
    // call that does nothing) is measured apart and is in none of the steps.
    let t = now();
    const tool = batchTool();
    await tool.call("system_info", {});
    startup.push(now() - t);
    t = now();
    const probe = await tool.call("gtv_probe", { path: clip });
    times.probe[0].push(now() - t);
    t = now();
    await run("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", clip]);
    times.probe[1].push(now() - t);

    const init = await streaming("/api/videos/package/init", { title: `bench ${r}`, sourceHeight: probe.height });
    fs.rmSync(argvLog, { force: true });
    t = now();
    const pkg = await tool.call("gtv_package", { sourcePath: clip, videoId: init.videoId, recipe: init.recipe, onProgress: "channel" });
    times.convert[0].push(now() - t);
    const lines = fs.readFileSync(argvLog, "utf8").trim().split("\n").map((l) => JSON.parse(l));
    // The same command lines by hand, into a folder of their own.
    const byHand = path.join(home, "by-hand");
    fs.rmSync(byHand, { recursive: true, force: true });
    const redirect = (a) => a.map((x) => x.split(pkg.dir).join(byHand));
    for (const label of pkg.renditions.map((x) => x.label).concat("thumbs")) fs.mkdirSync(path.join(byHand, label), { recursive: true });
    t = now();
    for (const argv of lines) await run("/usr/bin/ffmpeg", redirect(argv));
    times.convert[1].push(now() - t);

    const { uploads, headers } = await streaming(`/api/videos/package/${init.videoId}/presign`, { files: pkg.files });
    const type = (f) => ({ m3u8: "application/vnd.apple.mpegurl", ts: "video/mp2t", jpg: "image/jpeg" })[f.split(".").pop()] ?? "application/octet-stream";
    t = now();
    await pool(uploads.map((u) => () => tool.call("gtv_put_file", {
      url: u.uploadUrl, path: `${pkg.dir}/${u.path}`, contentType: type(u.path), extraHeaders: headers, onProgress: "channel",
    })), 4);
    times.upload[0].push(now() - t);
    const headerArgs = Object.entries(headers ?? {}).flatMap(([k, v]) => ["-H", `${k}: ${v}`]);
    t = now();
    await pool(uploads.map((u) => () => run("curl", ["-sS", "-f", "--cacert", fake.ca, "-X", "PUT", "-H", `Content-Type: ${type(u.path)}`,
      ...headerArgs, "--data-binary", `@${pkg.dir}/${u.path}`, u.uploadUrl, "-o", "/dev/null"])), 4);
    times.upload[1].push(now() - t);

    t = now();
    await streaming(`/api/videos/package/${init.videoId}/complete`, {
      renditions: pkg.renditions, durationSeconds: pkg.durationSeconds, width: pkg.width, height: pkg.height, fps: pkg.fps,
    });
    times.complete[0].push(now() - t);
    await tool.call("gtv_cleanup_package", { dir: pkg.dir });
    await tool.close();
  }
} finally {
  await fake.stop();
  fs.rmSync(home, { recursive: true, force: true });
}

loads.push(os.loadavg()[0]);
console.log(`publishing split: ${seconds} s of 720p30 → 720p/480p/360p, median of ${runs} runs (ours, by hand, in turn)`);
console.log(`load average ${Math.min(...loads).toFixed(1)} to ${Math.max(...loads).toFixed(1)} on ${os.cpus().length} CPUs; ` +
  `start-up of the kept vamoli-invoke process ${median(startup).toFixed(3)} s (once per run, in no step)`);
console.log("step       ours (s)   by hand (s)   ratio   target");
const targets = { probe: "<= 1.2", convert: "<= 1.1", upload: "<= 1.5" };
for (const [step, [ours, hand]] of Object.entries(times)) {
  const a = median(ours);
  const b = hand ? median(hand) : null;
  console.log(`${step.padEnd(10)} ${a.toFixed(3).padStart(8)}   ${b === null ? "        -" : b.toFixed(3).padStart(11)}   ${b ? (a / b).toFixed(3) : "    -"}   ${targets[step] ?? "-"}`);
}
