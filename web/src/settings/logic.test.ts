import { describe, expect, it } from "vitest";
import { scaleTop } from "./diagnostics/chart";
import { durationText, storageUsageOf, tabsFor } from "./logic";
import { connectionPhotosPerMin, gaugeTop, oneGigabyteText, rating, sendingEstimate, stability } from "./speed/derive";

describe("settings tabs", () => {
  it("lists every tab in the desktop application and only the general ones in a browser", () => {
    expect(tabsFor(true).map((t) => t.label)).toEqual([
      "Conta", "Aparência", "Atividade", "Diagnóstico", "Upload", "Teste de Velocidade", "Impressão", "Synology (NAS)", "Sobre",
    ]);
    expect(tabsFor(false).map((t) => t.label)).toEqual(["Conta", "Aparência", "Atividade", "Diagnóstico", "Sobre"]);
  });
});

describe("storageUsageOf", () => {
  const api = {
    limit_bytes: "1000",
    categories: { galerias: { used_bytes: 300, items: 3 }, estudio: { used_bytes: "200" }, videos: { used_bytes: 50, available: false } },
  };

  it("adds the four categories, and an unanswered streaming service leaves the video product out", () => {
    const withStreaming = storageUsageOf(api, { totalBytes: 25, items: 2 });
    expect(withStreaming.usedBytes).toBe(575);
    expect(withStreaming.limitBytes).toBe(1000);
    expect(withStreaming.categories.estudio).toEqual({ usedBytes: 200, items: 0, available: true });
    expect(withStreaming.categories.videos.available).toBe(false);

    const without = storageUsageOf(api, null);
    expect(without.categories.graduellaTv).toEqual({ usedBytes: 0, items: 0, available: false });
    expect(without.usedBytes).toBe(550);
    expect(storageUsageOf({}, null).limitBytes).toBeNull();
  });
});

it.each([
  [-5, "0 ms"], [999.4, "999 ms"], [1_000, "1.0 s"], [59_999, "60.0 s"], [60_000, "1.0 min"], [90_000, "1.5 min"],
])("a duration of %d ms reads %s", (ms, text) => expect(durationText(ms)).toBe(text));

describe("the response chart's scale", () => {
  const rounds = (...values: (number | null)[]) => [{ latencias: values }];
  it.each([
    ["no latency", [], 100],
    // Every latency rounded to 0 ms: a top of 0 would divide by zero.
    ["only 0 ms", [0, 0, null, 0], 100],
    ["200 ms", [200, null], 200],
    ["201 ms", [201], 300],
    ["480 ms", [12, 480], 500],
    ["2,100 ms", [2_100], 2_500],
  ])("with %s has its top at %d", (_, values, top) => expect(scaleTop(values.length ? rounds(...(values as (number | null)[])) : [])).toBe(top));
});

describe("speed-test derivations", () => {
  it.each([
    [120, 120, 150, "Excelente"],
    [8, 8, 50, "Limitada"],
    [0, 0, 50, "Aguardando"],
    [15, 15, 50, "Boa"],
    [40, 45, 100, "Muito boa"],
    [900, 1_200, 1_500, "Excelente"],
  ])("peak %d and rate %d give the top %d and %s", (peak, rate, top, label) => {
    expect(gaugeTop(peak, rate)).toBe(top);
    expect(rating(rate).label).toBe(label);
  });

  it.each([
    [2, "68 min 16 s"],
    [8_192 / 120, "2 min"],
    [1_000, "8 s"],
    [100_000, "1 s"],
    [0, ""],
  ])("1 GB at %d Mbps takes %s", (rate, text) => expect(oneGigabyteText(rate)).toBe(text));

  it("limits the estimate by the slower of computer and connection", () => {
    const connection = connectionPhotosPerMin(10, 40);
    expect(connection).toBe(30);
    expect(sendingEstimate(60_000 / 1_500, connection)).toEqual({ estimate: 30, bottleneck: "conexão" });
    expect(sendingEstimate(20, 30)).toEqual({ estimate: 20, bottleneck: "computador" });
    expect(connectionPhotosPerMin(0, 40)).toBe(0);
  });

  it("shows stability only from three samples on", () => {
    expect(stability([50, 50])).toBeNull();
    expect(stability([50, 50, 50])).toBe(100);
    expect(stability([10, 50, 90])).toBe(35);
    expect(stability([0, 0, 0])).toBeNull();
  });
});
