// The video product: the catalogue's admin endpoints on the API tiers, and the streaming service
// on its own host. The streaming side keeps its packages in the world's streaming state: an init
// hands out a video id and the recipe, a presign hands out signed object-storage addresses for
// exactly the paths asked (unless a knob makes it misbehave), a complete checks that every file
// arrived and writes the master playlist, and the status moves from PROCESSING to READY (or FAILED)
// after a number of polls.

import { fail, field, flag, json, notFound, pick, raw, route, sameId } from "./common.mjs";

export const VIDEO_BUCKET = "graduellatv";
const ADMIN = "/api/graduella-tv/admin";

/** The knobs of the streaming service, as a fresh world has them. */
export function defaultStreamingSettings() {
  return {
    /** "local" makes init refuse the converted package, as a server without cloud storage does. */
    storageDriver: "s3",
    /** Sent in the init answer; null leaves the field out. */
    maxFilesPerPresign: null,
    recipe: {
      codec: "h264",
      segmentSeconds: 2,
      renditions: [
        { label: "360p", width: 640, height: 360, videoBitrateKbps: 800, maxrateKbps: 856, bufsizeKbps: 1200, audioBitrateKbps: 96 },
        { label: "240p", width: 426, height: 240, videoBitrateKbps: 400, maxrateKbps: 428, bufsizeKbps: 600, audioBitrateKbps: 64 },
      ],
    },
    /** Extra headers every PUT must carry (the presign answer's `headers`). */
    uploadHeaders: { "x-amz-meta-origem": "vamoli-uploader" },
    /** "exact", or a misbehaving answer: "missing" (one path less), "extra" (one more), "foreign" (another path), "traversal". */
    presignMode: "exact",
    /** Status polls after complete before the video settles, and how it settles. */
    readyAfterPolls: 2,
    outcome: "READY",
  };
}

const categoryOut = (world, c) => ({
  ...c,
  total_videos: world.where("videos", (v) => (v.categoria_ids ?? []).some((id) => sameId(id, c.id))).length,
});

const VIDEO_FIELDS = [
  "titulo", "subtitulo", "descricao", "status", "is_publica", "is_destaque", "provider", "provider_video_id", "video_url",
  "video_hls_url", "thumbnail_landscape_url", "duracao_segundos", "duracao_formatada", "qualidade", "codigo_turma_id",
  "turma_nome", "categoria_ids", "classificacao_etaria", "data_evento", "tags", "publicado_em",
];
const CATEGORY_FIELDS = ["nome", "slug", "descricao", "layout", "ativo", "gradient", "codigo_turma_id", "turma_nome", "ordem"];

function ownVideo(ctx) {
  const video = ctx.world.get("videos", ctx.params.id);
  if (!video || !sameId(video.tenant_id, ctx.session.tenant.id)) notFound("Vídeo não encontrado.");
  return video;
}

function ownCategory(ctx) {
  const category = ctx.world.get("video_categorias", ctx.params.id);
  if (!category || !sameId(category.tenant_id, ctx.session.tenant.id)) notFound("Categoria não encontrada.");
  return category;
}

function videoPatch(body) {
  const patch = pick(body, VIDEO_FIELDS);
  for (const key of ["is_publica", "is_destaque"]) if (key in patch) patch[key] = flag(patch[key]);
  return patch;
}

function categoryPatch(body) {
  const patch = pick(body, CATEGORY_FIELDS);
  if (Object.hasOwn(body ?? {}, "icon")) patch.icon_name = body.icon;
  if ("ativo" in patch) patch.ativo = flag(patch.ativo);
  return patch;
}

const adminRoutes = [
  route("GET", `${ADMIN}/videos`, ({ world, session, query }) => {
    const q = (query.get("q") ?? "").trim().toLowerCase();
    const status = query.get("status");
    const categoria = query.get("categoria_id");
    const turma = query.get("codigo_turma_id");
    const live = query.get("is_live");
    const limit = Number.parseInt(query.get("limit") ?? "", 10);
    let videos = world.where("videos", (v) => sameId(v.tenant_id, session.tenant.id))
      .filter((v) => !q || String(v.titulo ?? "").toLowerCase().includes(q))
      .filter((v) => !status || v.status === status)
      .filter((v) => !categoria || (v.categoria_ids ?? []).some((id) => sameId(id, categoria)))
      .filter((v) => turma === null || (turma === "0" ? v.codigo_turma_id === null : sameId(v.codigo_turma_id, turma)))
      .filter((v) => live === null || String(flag(v.is_live)) === live)
      .sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)) || b.id - a.id);
    if (Number.isFinite(limit) && limit > 0) videos = videos.slice(0, limit);
    return { videos };
  }),
  route("GET", `${ADMIN}/videos/:id`, (ctx) => ({ video: ownVideo(ctx) })),
  route("POST", `${ADMIN}/videos`, (ctx) => {
    field(ctx, "titulo");
    const video = ctx.world.add("videos", { ...videoPatch(ctx.body), tenant_id: ctx.session.tenant.id });
    return json(201, { success: true, video });
  }),
  route("PUT", `${ADMIN}/videos/:id`, (ctx) => {
    const video = ownVideo(ctx);
    Object.assign(video, videoPatch(ctx.body), { updated_at: ctx.world.now().toISOString() });
    return { success: true, video };
  }),
  route("DELETE", `${ADMIN}/videos/:id`, (ctx) => {
    const video = ownVideo(ctx);
    ctx.world.remove("videos", (v) => v === video);
    return { success: true };
  }),

  route("GET", `${ADMIN}/categorias`, ({ world, session }) => ({
    categorias: world.where("video_categorias", (c) => sameId(c.tenant_id, session.tenant.id))
      .sort((a, b) => (a.ordem ?? 0) - (b.ordem ?? 0) || a.id - b.id)
      .map((c) => categoryOut(world, c)),
  })),
  route("POST", `${ADMIN}/categorias`, (ctx) => {
    field(ctx, "nome");
    const category = ctx.world.add("video_categorias", { ...categoryPatch(ctx.body), tenant_id: ctx.session.tenant.id });
    return json(201, { success: true, categoria: categoryOut(ctx.world, category) });
  }),
  route("PUT", `${ADMIN}/categorias/:id`, (ctx) => {
    const category = ownCategory(ctx);
    Object.assign(category, categoryPatch(ctx.body));
    return { success: true, categoria: categoryOut(ctx.world, category) };
  }),
  route("DELETE", `${ADMIN}/categorias/:id`, (ctx) => {
    const category = ownCategory(ctx);
    ctx.world.remove("video_categorias", (c) => c === category);
    for (const video of ctx.world.all("videos")) {
      if (video.categoria_ids) video.categoria_ids = video.categoria_ids.filter((id) => !sameId(id, category.id));
    }
    return { success: true };
  }),
];

// ---- the streaming service ----

const streaming = (world) => world.streaming;

function ownPackage(ctx) {
  const video = streaming(ctx.world).videos.get(ctx.params.id);
  if (!video || !sameId(video.tenant_id, ctx.session.tenant.id)) fail(404, "Video not found", "NOT_FOUND");
  return video;
}

const objectUrl = (ctx, key) => `${ctx.bases.storage}/${VIDEO_BUCKET}/${key.split("/").map(encodeURIComponent).join("/")}`;

// A package path as the service accepts it: relative, "/"-separated, no empty, "." or ".." parts.
const validPath = (path) => typeof path === "string" && path !== "" && path.split("/").every((p) => p !== "" && p !== "." && p !== "..") && !path.includes("\\");

/** The stored objects of a package, relative path → object. */
function storedFiles(world, video) {
  const out = new Map();
  for (const [key, object] of world.objects) {
    if (key.startsWith(`${video.storagePrefix}/`)) out.set(key.slice(video.storagePrefix.length + 1), object);
  }
  return out;
}

function masterPlaylist(video) {
  const lines = ["#EXTM3U", "#EXT-X-VERSION:3"];
  for (const { label } of video.renditions) {
    const spec = video.recipe.renditions.find((r) => r.label === label);
    const bandwidth = spec ? (spec.videoBitrateKbps + spec.audioBitrateKbps) * 1000 : 1_000_000;
    lines.push(`#EXT-X-STREAM-INF:BANDWIDTH=${bandwidth}${spec ? `,RESOLUTION=${spec.width}x${spec.height}` : ""}`, `${label}/playlist.m3u8`);
  }
  return `${lines.join("\n")}\n`;
}

function statusOf(video) {
  return {
    id: video.id,
    status: video.status,
    progress: video.progress,
    playbackUrl: video.status === "READY" ? video.playbackUrl : null,
    thumbnailUrl: video.thumbnailUrl,
  };
}

const streamingRoutes = [
  route("GET", "/api/admin/storage/usage", ({ world, session }) => {
    const own = [...streaming(world).videos.values()].filter((v) => sameId(v.tenant_id, session.tenant.id));
    let renditionsBytes = 0;
    for (const video of own) for (const object of storedFiles(world, video).values()) renditionsBytes += object.bytes.length;
    return { usage: { totalBytes: renditionsBytes, items: own.length, sourceBytes: 0, renditionsBytes } };
  }, { on: ["streaming"], auth: true }),
  route("POST", "/api/videos/package/init", (ctx) => {
    const settings = streaming(ctx.world).settings;
    const title = String(field(ctx, "title"));
    const sourceHeight = Number(ctx.body.sourceHeight);
    if (!Number.isInteger(sourceHeight) || sourceHeight <= 0) fail(422, "sourceHeight inválido", "INVALID_SOURCE");
    if (settings.storageDriver === "local") fail(400, "Package upload requires a cloud storage driver", "STORAGE_DRIVER_LOCAL");
    const id = `vid_${ctx.world.nextId("streaming_videos")}`;
    const video = {
      id, tenant_id: ctx.session.tenant.id, title, sourceHeight, recipe: structuredClone(settings.recipe),
      storagePrefix: `videos/${ctx.session.tenant.id}/${id}`, presigned: new Set(), status: "UPLOADING", progress: 0,
      polls: 0, renditions: [], playbackUrl: null, thumbnailUrl: null, durationSeconds: 0, height: 0,
    };
    streaming(ctx.world).videos.set(id, video);
    return {
      videoId: id, storagePrefix: video.storagePrefix, recipe: video.recipe,
      ...(settings.maxFilesPerPresign === null ? {} : { maxFilesPerPresign: settings.maxFilesPerPresign }),
    };
  }, { on: ["streaming"], auth: true }),
  route("POST", "/api/videos/package/:id/presign", (ctx) => {
    const video = ownPackage(ctx);
    const { settings } = streaming(ctx.world);
    const files = ctx.body.files;
    if (!Array.isArray(files) || files.length === 0 || !files.every(validPath)) fail(422, "files inválido", "INVALID_FILES");
    if (video.status !== "UPLOADING") fail(409, "Package already completed", "ALREADY_COMPLETED");
    const paths = [...files];
    if (settings.presignMode === "missing") paths.pop();
    if (settings.presignMode === "extra") paths.push(`${paths[0]}.extra`);
    if (settings.presignMode === "foreign") paths[0] = "outro/segment_9999.ts";
    const uploads = paths.map((path) => {
      const key = `${video.storagePrefix}/${path}`;
      const signature = ctx.world.unique("sig");
      ctx.world.presigned.set(key, { signature, type: "application/octet-stream", headers: settings.uploadHeaders });
      video.presigned.add(path);
      return { path, uploadUrl: `${objectUrl(ctx, key)}?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Expires=900&X-Amz-Signature=${signature}` };
    });
    if (settings.presignMode === "traversal") uploads[0].path = `../../${uploads[0].path}`;
    return { uploads, headers: settings.uploadHeaders };
  }, { on: ["streaming"], auth: true }),
  route("POST", "/api/videos/package/:id/complete", (ctx) => {
    const video = ownPackage(ctx);
    const renditions = ctx.body.renditions;
    if (!Array.isArray(renditions) || renditions.length === 0) fail(422, "renditions inválido", "INVALID_RENDITIONS");
    const stored = storedFiles(ctx.world, video);
    const missing = [...video.presigned].filter((p) => !stored.has(p));
    if (missing.length) fail(400, `Arquivos ausentes no storage: ${missing.slice(0, 5).join(", ")}`, "MISSING_FILES");
    for (const { label } of renditions) {
      if (!stored.has(`${label}/playlist.m3u8`)) fail(400, `Playlist ausente: ${label}/playlist.m3u8`, "MISSING_PLAYLIST");
    }
    video.renditions = renditions.map(({ label, sizeBytes }) => ({ label, sizeBytes }));
    video.durationSeconds = Number(ctx.body.durationSeconds) || 0;
    video.height = Math.max(0, ...video.renditions.map((r) => video.recipe.renditions.find((s) => s.label === r.label)?.height ?? 0));
    const masterKey = `${video.storagePrefix}/master.m3u8`;
    ctx.world.objects.set(masterKey, { bytes: new TextEncoder().encode(masterPlaylist(video)), type: "application/vnd.apple.mpegurl" });
    video.playbackUrl = objectUrl(ctx, masterKey);
    video.thumbnailUrl = stored.has("thumbs/poster.jpg") ? objectUrl(ctx, `${video.storagePrefix}/thumbs/poster.jpg`) : null;
    video.status = "PROCESSING";
    video.polls = 0;
    return { videoId: video.id, status: video.status, playbackUrl: video.playbackUrl, thumbnailUrl: video.thumbnailUrl };
  }, { on: ["streaming"], auth: true }),
  route("GET", "/api/videos/:id/status", (ctx) => {
    const video = ownPackage(ctx);
    const { settings } = streaming(ctx.world);
    if (video.status === "PROCESSING") {
      video.polls += 1;
      if (video.polls >= settings.readyAfterPolls) {
        video.status = settings.outcome;
        video.progress = settings.outcome === "READY" ? 100 : video.progress;
      } else {
        video.progress = Math.round((video.polls / settings.readyAfterPolls) * 100);
      }
    }
    return statusOf(video);
  }, { on: ["streaming"], auth: true }),
  route("GET", "/api/videos/:id", (ctx) => {
    const video = ownPackage(ctx);
    return { ...statusOf(video), title: video.title, durationSeconds: video.durationSeconds, height: video.height };
  }, { on: ["streaming"], auth: true }),
  route("DELETE", "/api/videos/:id", (ctx) => {
    const video = ownPackage(ctx);
    for (const key of [...ctx.world.objects.keys()]) if (key.startsWith(`${video.storagePrefix}/`)) ctx.world.objects.delete(key);
    streaming(ctx.world).videos.delete(video.id);
    return raw(204, "", "text/plain");
  }, { on: ["streaming"], auth: true }),
];

export const videoRoutes = [...adminRoutes, ...streamingRoutes];
