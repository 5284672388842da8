// The video fakes: the catalogue's admin endpoints and the streaming service with its package
// flow into object storage, its knobs and its checks of the session and tenant.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { createInProcessApi } from "./inprocess.mjs";

const NOW = new Date(2025, 2, 12, 12, 0);

function setup(seed = "demo") {
  const fake = createInProcessApi({ seed, now: NOW });
  const { access_token: token, tenant } = fake.signIn("demo");
  const auth = { authorization: `Bearer ${token}`, "x-tenant-id": String(tenant.id) };
  const call = async (tier, method, path, body, headers = auth) => {
    const res = await fake.fetch(`${fake.bases[tier]}${path}`, {
      method, headers: { ...headers, ...(body === undefined ? {} : { "content-type": "application/json" }) },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    const text = await res.text();
    return { status: res.status, body: text ? JSON.parse(text) : null };
  };
  const put = (url, bytes, headers) => fake.fetch(url, { method: "PUT", headers, body: bytes });
  return { fake, tenant, auth, api: (...a) => call("tier1", ...a), streaming: (...a) => call("streaming", ...a), put };
}

describe("catalogue admin endpoints", () => {
  test("list filters, in the order the page sends them", async () => {
    const { api } = setup();
    const titles = async (query) => (await api("GET", `/api/graduella-tv/admin/videos?${query}`)).body.videos.map((v) => v.titulo);
    assert.deepEqual(await titles("is_live=0"), ["Ensaio no campus", "Colação Medicina 2025", "Convite da formatura"]);
    assert.deepEqual(await titles("q=ENSAIO&is_live=0"), ["Ensaio no campus"]);
    assert.deepEqual(await titles("status=ativo&is_live=0"), ["Colação Medicina 2025"]);
    assert.deepEqual(await titles("categoria_id=2&is_live=0"), ["Colação Medicina 2025"]);
    assert.deepEqual(await titles("codigo_turma_id=0&is_live=0"), ["Ensaio no campus", "Convite da formatura"]);
    assert.deepEqual(await titles("limit=1&is_live=0"), ["Ensaio no campus"]);
  });

  test("categories: counts, order, icon written as icon, deletion unlinks videos", async () => {
    const { api } = setup();
    const created = await api("POST", "/api/graduella-tv/admin/categorias", { nome: "Trote", slug: "trote", icon: "star", ordem: 3, ativo: true });
    assert.equal(created.status, 201);
    assert.equal(created.body.categoria.icon_name, "star");
    await api("PUT", "/api/graduella-tv/admin/categorias/4", { ordem: -1 });
    const list = (await api("GET", "/api/graduella-tv/admin/categorias")).body.categorias;
    assert.deepEqual(list.map((c) => [c.nome, c.total_videos]), [["Trote", 0], ["Bastidores", 1], ["Cerimônia", 1], ["Festa", 0]]);
    assert.equal((await api("DELETE", "/api/graduella-tv/admin/categorias/2")).status, 200);
    const colacao = (await api("GET", "/api/graduella-tv/admin/videos/1")).body.video;
    assert.deepEqual(colacao.categoria_ids, []);
    assert.equal((await api("GET", "/api/graduella-tv/admin/videos/99")).status, 404);
  });
});

describe("streaming service", () => {
  test("checks the bearer token and the lower-case tenant header", async () => {
    const { streaming, auth } = setup();
    for (const [headers, status] of [
      [{}, 401],
      [{ authorization: auth.authorization }, 401],
      [{ ...auth, "x-tenant-id": "999" }, 401],
      [auth, 200],
    ]) {
      assert.equal((await streaming("GET", "/api/videos/vid_demo_ensaio", undefined, headers)).status, status);
    }
  });

  test("a package goes from init through presign and upload to complete, then turns READY", async () => {
    const { fake, streaming, put } = setup();
    fake.streaming({ maxFilesPerPresign: 2, readyAfterPolls: 2 });
    const init = await streaming("POST", "/api/videos/package/init", { title: "Festa", sourceHeight: 720 });
    assert.equal(init.status, 200);
    const { videoId, recipe, maxFilesPerPresign } = init.body;
    assert.equal(maxFilesPerPresign, 2);
    assert.deepEqual(recipe.renditions.map((r) => r.label), ["360p", "240p"]);

    const files = ["360p/playlist.m3u8", "360p/segment_0000.ts", "240p/playlist.m3u8", "thumbs/poster.jpg"];
    const presign = await streaming("POST", `/api/videos/package/${videoId}/presign`, { files });
    assert.deepEqual(presign.body.uploads.map((u) => u.path), files);
    assert.equal((await streaming("POST", `/api/videos/package/${videoId}/complete`, { renditions: [{ label: "360p", sizeBytes: 3 }] })).body.code,
      "MISSING_FILES");
    for (const { uploadUrl } of presign.body.uploads) {
      assert.equal((await put(uploadUrl, new Uint8Array([1, 2, 3]), { "content-type": "video/mp2t" })).status, 403, "the signed header is required");
      assert.equal((await put(uploadUrl, new Uint8Array([1, 2, 3]), { "content-type": "video/mp2t", ...presign.body.headers })).status, 200);
    }
    const bad = presign.body.uploads[0].uploadUrl.replace(/X-Amz-Signature=[^&]+/, "X-Amz-Signature=forged");
    assert.equal((await put(bad, new Uint8Array([9]), presign.body.headers)).status, 403);

    const done = await streaming("POST", `/api/videos/package/${videoId}/complete`, {
      renditions: [{ label: "360p", sizeBytes: 6 }, { label: "240p", sizeBytes: 3 }], durationSeconds: 3, width: 1280, height: 720, fps: 30,
    });
    assert.equal(done.status, 200);
    assert.match(done.body.playbackUrl, /\/graduellatv\/videos\/\d+\/vid_\d+\/master\.m3u8$/);
    assert.match(done.body.thumbnailUrl, /thumbs\/poster\.jpg$/);
    const master = await (await fake.fetch(done.body.playbackUrl)).text();
    assert.equal(master, "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=896000,RESOLUTION=640x360\n360p/playlist.m3u8\n" +
      "#EXT-X-STREAM-INF:BANDWIDTH=464000,RESOLUTION=426x240\n240p/playlist.m3u8\n");

    const polls = [];
    for (let i = 0; i < 3; i++) polls.push((await streaming("GET", `/api/videos/${videoId}/status`)).body.status);
    assert.deepEqual(polls, ["PROCESSING", "READY", "READY"]);
    const video = (await streaming("GET", `/api/videos/${videoId}`)).body;
    assert.deepEqual([video.playbackUrl, video.height, video.durationSeconds], [done.body.playbackUrl, 360, 3]);
    assert.equal((await streaming("GET", "/api/admin/storage/usage")).body.usage.items, 2);
    assert.equal((await streaming("DELETE", `/api/videos/${videoId}`)).status, 204);
    assert.equal((await streaming("DELETE", `/api/videos/${videoId}`)).status, 404);
    assert.equal((await fake.fetch(done.body.playbackUrl)).status, 404);
  });

  test("knobs: local storage refuses init, FAILED outcome, misbehaving presigns", async () => {
    const { fake, streaming } = setup();
    fake.streaming({ storageDriver: "local" });
    assert.equal((await streaming("POST", "/api/videos/package/init", { title: "x", sourceHeight: 360 })).status, 400);
    fake.streaming({ storageDriver: "s3", outcome: "FAILED", readyAfterPolls: 1 });
    assert.equal((await streaming("GET", "/api/videos/vid_demo_ensaio/status")).body.status, "FAILED");
    const { videoId } = (await streaming("POST", "/api/videos/package/init", { title: "x", sourceHeight: 360 })).body;
    const files = ["360p/a.ts", "360p/b.ts"];
    for (const [mode, paths] of [
      ["missing", ["360p/a.ts"]],
      ["extra", ["360p/a.ts", "360p/b.ts", "360p/a.ts.extra"]],
      ["foreign", ["outro/segment_9999.ts", "360p/b.ts"]],
      ["traversal", ["../../360p/a.ts", "360p/b.ts"]],
    ]) {
      fake.streaming({ presignMode: mode });
      const answer = await streaming("POST", `/api/videos/package/${videoId}/presign`, { files });
      assert.deepEqual(answer.body.uploads.map((u) => u.path), paths, mode);
    }
    fake.streaming({ presignMode: "exact" });
    assert.equal((await streaming("POST", `/api/videos/package/${videoId}/presign`, { files: ["../x.ts"] })).status, 422);
  });
});
