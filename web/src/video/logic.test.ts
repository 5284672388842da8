import { describe, expect, it } from "vitest";
import { categoryGradient, categorySummary, durationText, isWebUrl, moveCategory, needsPolling, readyUpdate, sameForm, statusBadge, videoForm, videoSaveBody } from "./logic";
import type { CategoryRecord, VideoRecord } from "./types";

const video = (over: Partial<VideoRecord> = {}): VideoRecord => ({ id: 1, provider: "graduellatv", provider_video_id: "v1", status: "processando", ...over });

describe("status polling", () => {
  it.each<[string, Partial<VideoRecord>, boolean]>([
    ["processing", {}, true],
    ["active without an address", { status: "ativo" }, true],
    ["active with an address", { status: "ativo", video_hls_url: "https://x/m.m3u8" }, false],
    ["failed", { status: "falha" }, false],
    ["another provider", { provider: "youtube" }, false],
    ["no streaming id", { provider_video_id: null }, false],
  ])("%s: %s", (_name, over, want) => expect(needsPolling(video(over))).toBe(want));

  it("writes only what the streaming service gave, and the cover only when missing", () => {
    expect(readyUpdate(video(), { status: "READY", playbackUrl: "s.m3u8", thumbnailUrl: "t.jpg" }, { height: 720, durationSeconds: 12 })).toEqual({
      video_url: "s.m3u8", video_hls_url: "s.m3u8", duracao_segundos: 12, qualidade: "720p", status: "ativo", thumbnail_landscape_url: "t.jpg",
    });
    expect(readyUpdate(video({ thumbnail_landscape_url: "own.png" }), { status: "READY" }, { playbackUrl: "v.m3u8", thumbnailUrl: "t.jpg" })).toEqual({
      video_url: "v.m3u8", video_hls_url: "v.m3u8", status: "ativo",
    });
  });
});

describe("texts", () => {
  it.each<[Partial<VideoRecord>, number | undefined, string]>([
    [{}, 42.4, "Processando 42%"],
    [{}, undefined, "Processando"],
    [{ status: "falha" }, undefined, "Falha"],
    [{ status: "ativo", is_publica: 1 }, undefined, "Publicado"],
    [{ status: "ativo", is_publica: 0 }, undefined, "Oculto"],
    [{ status: "inativo" }, undefined, "Rascunho"],
  ])("badge of %j with progress %s is %s", (over, progress, label) => expect(statusBadge(video(over), progress).label).toBe(label));

  it.each<[Partial<VideoRecord>, string]>([
    [{ duracao_formatada: "1h" }, "1h"],
    [{ duracao_segundos: 65 }, "01:05"],
    [{ duracao_segundos: 3725 }, "1:02:05"],
    [{ duracao_segundos: 0 }, ""],
  ])("duration of %j is %j", (over, text) => expect(durationText(video(over))).toBe(text));

  it.each<[Partial<CategoryRecord>[], string]>([
    [[{ total_videos: 1 }], "1 categoria · 1 vínculo"],
    [[{ total_videos: 0, ativo: 0 }, { total_videos: 2, ativo: 1 }], "2 categorias · 2 vínculos · 1 oculta"],
    [[{ ativo: false }, { ativo: "0" }], "2 categorias · 0 vínculos · 2 ocultas"],
  ])("summary of %j", (list, text) => expect(categorySummary(list.map((c, i) => ({ id: i, nome: "c", ...c })))).toBe(text));
});

describe("reordering", () => {
  const list = (...ordens: number[]) => ordens.map((ordem, i) => ({ id: i + 1, nome: `c${i + 1}`, ordem }));
  it.each<[string, CategoryRecord[], number, -1 | 1, number[], { id: number; ordem: number }[]]>([
    ["second up", list(0, 1, 2), 1, -1, [2, 1, 3], [{ id: 2, ordem: 0 }, { id: 1, ordem: 1 }]],
    ["1-based order renumbers the others too", list(1, 2, 3), 0, 1, [2, 1, 3], [{ id: 2, ordem: 0 }, { id: 3, ordem: 2 }]],
    ["first up is nothing", list(0, 1), 0, -1, [1, 2], []],
  ])("%s", (_n, before, index, delta, ids, updates) => {
    const moved = moveCategory(before, index, delta);
    expect(moved.list.map((c) => c.id)).toEqual(ids);
    expect(moved.updates).toEqual(updates);
  });
});

describe("the detail form", () => {
  it("ignores the chips' order and builds the save body with trims and nulls", () => {
    const form = videoForm({ id: 1, titulo: " T ", categoria_ids: [3, 1], data_evento: "2026-02-01T10:00:00Z", is_publica: "1" });
    expect(sameForm(form, { ...form, catIds: [3, 1] })).toBe(true);
    expect(sameForm(form, { ...form, catIds: [1] })).toBe(false);
    expect(videoSaveBody({ ...form, subtitulo: "  " })).toEqual({
      titulo: "T", subtitulo: null, descricao: "", classificacao_etaria: null, data_evento: "2026-02-01",
      is_publica: true, is_destaque: false, categoria_ids: [1, 3], codigo_turma_id: null, turma_nome: null,
    });
  });

  it.each<[unknown, [string, string]]>([
    [null, ["#ea580c", "#f97316"]],
    [["#111111"], ["#111111", "#f97316"]],
    [["#111111", "#222222"], ["#111111", "#222222"]],
  ])("gradient of %j", (gradient, want) => expect(categoryGradient({ gradient: gradient as string[] })).toEqual(want));
});

it.each<[string | null, boolean]>([
  ["https://s.test/a.m3u8", true], ["http://127.0.0.1/x", true], ["file:///etc/passwd", false], ["javascript:alert(1)", false], ["/rel", false], [null, false],
])("the opener takes %j: %s", (url, ok) => expect(isWebUrl(url)).toBe(ok));
