import { describe, expect, it, vi } from "vitest";
import { ApiError, isAbortError } from "../shell";
import { fakeApiLayer } from "../testing/fakeApi";
import { fakeNativeDeps } from "../testing/nativeDeps";
import type { Channel } from "../platform";
import { createVideoApi } from "./api";
import { createVideoNative } from "./native";
import { contentTypeFor, packageFilePath, presignBatchSize, publishVideo, uploadPackage, type PipelineDeps, type UploadEvent } from "./pipeline";
import { LOCAL_STORAGE_REFUSED, NEEDS_APP, NO_RESOLUTION, PRESIGN_MISMATCH } from "./texts";
import type { PackageResult, ProbeInfo } from "./types";

const PROBE: ProbeInfo = { durationSeconds: 3, width: 1280, height: 720, fps: 30, videoCodec: "h264", audioCodec: "aac", formatName: "mov,mp4,m4a,3gp,3g2,mj2", sizeBytes: 90_000 };
const DIR = "/cache/gtv-package/vid_1";
const FILES: Record<string, string> = {
  "240p/playlist.m3u8": "#EXTM3U 240",
  "240p/segment_0000.ts": "ts-240-0",
  "360p/playlist.m3u8": "#EXTM3U 360",
  "360p/segment_0000.ts": "ts-360-0",
  "360p/segment_0001.ts": "ts-360-1",
  "thumbs/poster.jpg": "jpg",
};

/** A package result over the given relative files (sizes: their text lengths). */
function packageOf(files: Record<string, string>, dir = DIR): PackageResult {
  const size = (prefix: string) => Object.entries(files).filter(([p]) => p.startsWith(prefix)).reduce((n, [, t]) => n + t.length, 0);
  return {
    dir,
    files: Object.keys(files).sort(),
    renditions: [{ label: "360p", sizeBytes: size("360p/") }, { label: "240p", sizeBytes: size("240p/") }],
    durationSeconds: 3,
    width: 1280,
    height: 720,
    fps: 30,
    hasPoster: true,
    totalBytes: size(""),
  };
}

type Hooks = {
  /** Runs while gtv_package "converts". */
  duringPackage?: () => void;
  packageError?: string;
  probe?: ProbeInfo;
  /** Decides each upload: resolve to let it proceed, or throw. */
  beforePut?: (path: string) => Promise<void> | void;
};

/**
 * The pipeline over the real clients and wrappers: the in-process fake API (streaming service and
 * object storage) and a fake native half whose gtv_put_file PUTs the package's bytes to storage.
 */
function rig(hooks: Hooks = {}, files = FILES) {
  const { api: fake, layer, signIn } = fakeApiLayer({ now: new Date(2025, 2, 12, 12) });
  signIn();
  const result = packageOf(files);
  const puts: { path: string; contentType: string; headers: unknown }[] = [];
  const deps = fakeNativeDeps({
    answer: async (cmd, args) => {
      switch (cmd) {
        case "gtv_probe":
          return hooks.probe ?? PROBE;
        case "gtv_package": {
          const progress = args.onProgress as Channel<unknown>;
          progress.onmessage({ stage: "360p", percent: 20, stagePercent: 60, stepIndex: 0, stepTotal: 3, fps: 90, speed: 3, bitrateKbps: null, bytesWritten: null });
          hooks.duringPackage?.();
          if (hooks.packageError) throw hooks.packageError;
          return { ...result, dir: DIR };
        }
        case "gtv_put_file": {
          const path = String(args.path);
          await hooks.beforePut?.(path);
          const relative = path.slice(DIR.length + 1);
          const body = files[relative];
          if (body === undefined) throw `Falha ao abrir ${path}: No such file or directory`;
          const headers = { "content-type": String(args.contentType), ...(args.extraHeaders as Record<string, string>) };
          puts.push({ path, contentType: String(args.contentType), headers: args.extraHeaders });
          const res = await fake.fetch(String(args.url), { method: "PUT", headers, body: new TextEncoder().encode(body) });
          if (!res.ok) throw `O storage recusou o envio (HTTP ${res.status}). ${(await res.text()).slice(0, 300)}`;
          (args.onProgress as Channel<unknown>).onmessage({ sent: body.length, total: body.length });
          return null;
        }
        default:
          return null;
      }
    },
  });
  const native = createVideoNative({ ...deps, console: { info: () => {} } });
  const pipeline: PipelineDeps = { api: createVideoApi({ layer, streamingBase: fake.bases.streaming }), native };
  const events: UploadEvent[] = [];
  const controller = new AbortController();
  const publish = () =>
    publishVideo(pipeline, { sourcePath: "/home/ana/festa.mp4", filename: "festa.mp4", title: "Festa", mode: "local", signal: controller.signal, onEvento: (e) => events.push(e) });
  const commands = () => deps.calls.map(([cmd]) => cmd);
  const stored = () => [...fake.world.objects.entries()].filter(([k]) => k.startsWith("videos/")).map(([k, o]) => [k.replace(/^videos\/\d+\/vid_\d+\//, ""), o.type]).sort();
  const presigns = () => fake.log("streaming").filter((e) => e.path.endsWith("/presign")).map((e) => (e.body as { files: string[] }).files);
  return { fake, deps, native, pipeline, events, controller, publish, commands, stored, presigns, puts, result };
}

const rejection = (p: Promise<unknown>) => p.then(() => { throw new Error("resolved"); }, (e: unknown) => e as Error);

describe("publishVideo", () => {
  it("probes, packages, uploads every file to storage in batches, completes and cleans up", async () => {
    const r = rig();
    r.fake.streaming({ maxFilesPerPresign: 4 });
    const published = await r.publish();
    expect(published.providerVideoId).toMatch(/^vid_\d+$/);
    expect(published.playbackUrl).toMatch(/\/master\.m3u8$/);
    expect(published.thumbnailUrl).toMatch(/thumbs\/poster\.jpg$/);
    expect(r.presigns()).toEqual([r.result.files.slice(0, 4), r.result.files.slice(4)]);
    expect(r.stored()).toEqual([
      ["240p/playlist.m3u8", "application/vnd.apple.mpegurl"],
      ["240p/segment_0000.ts", "video/mp2t"],
      ["360p/playlist.m3u8", "application/vnd.apple.mpegurl"],
      ["360p/segment_0000.ts", "video/mp2t"],
      ["360p/segment_0001.ts", "video/mp2t"],
      ["master.m3u8", "application/vnd.apple.mpegurl"],
      ["thumbs/poster.jpg", "image/jpeg"],
    ]);
    expect(r.puts.every((p) => JSON.stringify(p.headers) === JSON.stringify({ "x-amz-meta-origem": "vamoli-uploader" }))).toBe(true);
    expect(r.commands().slice(0, 2)).toEqual(["gtv_probe", "gtv_package"]);
    expect(r.commands().slice(-2)).toEqual(["log_line", "gtv_cleanup_package"]);
    expect(r.deps.calls.at(-1)).toEqual(["gtv_cleanup_package", { dir: DIR }]);
    const complete = r.fake.log("streaming").find((e) => e.path.endsWith("/complete"))!;
    expect(complete.body).toEqual({ renditions: r.result.renditions, durationSeconds: 3, width: 1280, height: 720, fps: 30 });

    const phases = r.events.filter((e) => e.tipo === "fase").map((e) => [e.fase, e.etapa, e.progresso]);
    expect(phases).toEqual([["analisando", "Lendo o vídeo", null], ["convertendo", "Preparando a conversão", 0], ["publicando", "Publicando no catálogo", 0.97]]);
    const last = r.events.filter((e) => e.tipo === "envio").at(-1)!;
    expect(last).toMatchObject({ bytesEnviados: r.result.totalBytes, arquivosEnviados: 6, arquivosTotais: 6 });
    expect(last.tipo === "envio" && last.porLabel).toEqual([
      { label: "360p", bytesEnviados: 27, bytesTotais: 27, arquivosEnviados: 3, arquivosTotais: 3 },
      { label: "240p", bytesEnviados: 19, bytesTotais: 19, arquivosEnviados: 2, arquivosTotais: 2 },
    ]);
    expect(r.events.at(-1)).toEqual({ tipo: "publicado", videoId: published.providerVideoId, playbackUrl: published.playbackUrl, thumbnailUrl: published.thumbnailUrl });
  });

  it.each<[string, Hooks, (r: ReturnType<typeof rig>) => void, string, boolean]>([
    ["no path", {}, () => {}, NEEDS_APP, false],
    ["a probe without height", { probe: { ...PROBE, height: 0 } }, () => {}, NO_RESOLUTION, false],
    ["local storage on the server", {}, (r) => r.fake.streaming({ storageDriver: "local" }), LOCAL_STORAGE_REFUSED, false],
    ["a packaging failure keeps the folder", { packageError: "Não foi possível converter 360p após 3 tentativas." }, () => {}, "Não foi possível converter 360p após 3 tentativas.", false],
    ["an upload failure removes it", {}, (r) => r.fake.fault({ action: "status", tier: "storage", method: "PUT", status: 403, body: "<Error>AccessDenied</Error>" }), "O storage recusou o envio (HTTP 403). <Error>AccessDenied</Error>", true],
  ])("fails on %s", async (name, hooks, arrange, message, cleaned) => {
    const r = rig(hooks);
    arrange(r);
    const run = name === "no path"
      ? publishVideo(r.pipeline, { sourcePath: "", filename: "v.mp4", title: "T", mode: "local", signal: r.controller.signal, onEvento: () => {} })
      : r.publish();
    expect((await rejection(run)).message).toBe(message);
    expect(r.commands().includes("gtv_cleanup_package")).toBe(cleaned);
  });

  it("takes a cancel pressed during the conversion when it returns: cleanup, no upload", async () => {
    const r = rig({ duringPackage: () => r.controller.abort() });
    const error = await rejection(r.publish());
    expect(isAbortError(error)).toBe(true);
    expect(r.presigns()).toEqual([]);
    expect(r.commands().at(-1)).toBe("gtv_cleanup_package");
  });

  it.each(["missing", "extra", "foreign", "traversal"] as const)("refuses a presign answer with a %s path before any transfer", async (mode) => {
    const r = rig();
    r.fake.streaming({ presignMode: mode });
    expect((await rejection(r.publish())).message).toBe(PRESIGN_MISMATCH);
    expect(r.puts).toEqual([]);
    expect(r.commands().at(-1)).toBe("gtv_cleanup_package");
  });
});

type Deferred = { resolve(): void; reject(error: unknown): void; path: string };

/** uploadPackage over a stub presign and a put whose transfers the test settles one by one. */
function transfers(fileCount: number, max?: number | null) {
  const files = Array.from({ length: fileCount }, (_, i) => `360p/segment_${String(i).padStart(4, "0")}.ts`);
  const result: PackageResult = { ...packageOf({}), files, renditions: [{ label: "360p", sizeBytes: fileCount }], totalBytes: fileCount };
  const open: Deferred[] = [];
  let presignsInFlight = 0;
  const log: string[] = [];
  const cleanup = vi.fn(async () => void log.push("cleanup"));
  const controller = new AbortController();
  const deps: PipelineDeps = {
    api: {
      initVideoPackage: vi.fn(),
      completeVideoPackage: vi.fn(),
      presignVideoPackage: vi.fn(async (_id, batch: string[]) => {
        presignsInFlight += 1;
        if (presignsInFlight > 1) throw new Error("parallel presign");
        await Promise.resolve();
        presignsInFlight -= 1;
        log.push(`presign ${batch.length}`);
        return { uploads: batch.map((path) => ({ path, uploadUrl: `https://s/${path}?X-Amz-Signature=x` })), headers: null };
      }),
    },
    native: {
      probeVideo: vi.fn(),
      packageVideo: vi.fn(),
      logLine: vi.fn(),
      cleanupPackage: cleanup,
      putPackageFile: (_url, path, _type, _headers, onProgress) =>
        new Promise<null>((resolve, reject) => {
          log.push(`start ${path.slice(-7, -3)}`);
          open.push({ path, reject, resolve: () => (onProgress(1, 1), log.push(`done ${path.slice(-7, -3)}`), resolve(null)) });
        }),
    },
  };
  const run = uploadPackage(deps, { videoId: "v", result, maxFilesPerPresign: max, signal: controller.signal, onEvento: () => {} });
  // Marked handled at once: tests await it only after settling the transfers it waits on.
  run.catch(() => {});
  // A macrotask turn: every promise chain the last step started has run by then (no real I/O here).
  const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
  return { run, open, log, controller, deps, settle };
}

async function drain(t: ReturnType<typeof transfers>) {
  for (;;) {
    await t.settle();
    const next = t.open.shift();
    if (!next) return;
    next.resolve();
  }
}

describe("uploadPackage", () => {
  it.each<[number | null | undefined, number]>([[undefined, 500], [null, 500], [300, 300], [0, 1], [-5, 1], [1000, 500], [2.7, 2], [Number.NaN, 500]])(
    "batch size for %s is %s",
    (max, size) => expect(presignBatchSize(max)).toBe(size),
  );

  it.each<[number, number | undefined, number[]]>([[1200, 300, [300, 300, 300, 300]], [1200, undefined, [500, 500, 200]]])(
    "%s files with max %s make presigns of %j, one after another",
    async (count, max, sizes) => {
      const t = transfers(count, max);
      await drain(t);
      await t.run;
      expect(t.log.filter((l) => l.startsWith("presign"))).toEqual(sizes.map((n) => `presign ${n}`));
    },
  );

  it("runs at most four transfers at a time, and only as many workers as uploads", async () => {
    const t = transfers(6);
    await t.settle();
    expect(t.open.length).toBe(4);
    t.open.shift()!.resolve();
    await t.settle();
    expect(t.open.length).toBe(4);
    await drain(t);
    await t.run;
    const two = transfers(2);
    await two.settle();
    expect(two.open.length).toBe(2);
    await drain(two);
    await two.run;
  });

  it("after the first failure starts nothing new, lets the others settle and throws the first error", async () => {
    const t = transfers(8);
    await t.settle();
    const [a, b, c, d] = t.open.splice(0, 4);
    a!.reject("Falha no envio: reset");
    await t.settle();
    b!.reject("Falha no envio: second");
    c!.resolve();
    await t.settle();
    expect(t.log.filter((l) => l.startsWith("start"))).toHaveLength(4);
    let settled = false;
    void t.run.catch(() => (settled = true));
    await t.settle();
    expect(settled).toBe(false);
    d!.resolve();
    await expect(t.run).rejects.toBe("Falha no envio: reset");
    expect(t.log.filter((l) => l.startsWith("start"))).toHaveLength(4);
  });

  it("on cancel lets the transfers in flight finish and starts no new one", async () => {
    const t = transfers(6);
    await t.settle();
    t.controller.abort();
    await drain(t);
    const error = await rejection(t.run);
    expect(isAbortError(error)).toBe(true);
    expect(t.log.filter((l) => l.startsWith("start"))).toHaveLength(4);
    expect(t.log.filter((l) => l.startsWith("done"))).toHaveLength(4);
  });
});

describe("package files", () => {
  it.each([
    ["C:\\pkg\\id", "720p/segment_0007.ts", "C:\\pkg\\id\\720p\\segment_0007.ts"],
    ["C:\\pkg\\id\\", "720p/segment_0007.ts", "C:\\pkg\\id\\720p\\segment_0007.ts"],
    ["/Users/x/pkg/id/", "720p/segment_0007.ts", "/Users/x/pkg/id/720p/segment_0007.ts"],
    ["/home/x/.cache/gtv-package/id", "thumbs/poster.jpg", "/home/x/.cache/gtv-package/id/thumbs/poster.jpg"],
  ])("%s + %s reads %s", (dir, rel, path) => expect(packageFilePath(dir, rel)).toBe(path));

  it.each([
    ["a/playlist.m3u8", "application/vnd.apple.mpegurl"],
    ["a/segment_0001.ts", "video/mp2t"],
    ["a/segment_0001.m4s", "video/iso.segment"],
    ["a/init.mp4", "video/mp4"],
    ["thumbs/poster.JPG", "image/jpeg"],
    ["x.jpeg", "image/jpeg"],
    ["x.png", "image/png"],
    ["subs.vtt", "text/vtt"],
    ["notes.txt", "application/octet-stream"],
    ["no-extension", "application/octet-stream"],
  ])("%s is sent as %s", (path, type) => expect(contentTypeFor(path)).toBe(type));
});

it("keeps the streaming service's own message for an init refusal other than 400", async () => {
  const r = rig();
  r.fake.fault({ action: "status", tier: "streaming", status: 503, body: { message: "Manutenção" } });
  const error = await rejection(r.publish());
  expect(error).toBeInstanceOf(ApiError);
  expect(error.message).toBe("Manutenção");
});
