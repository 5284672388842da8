import { describe, expect, it } from "vitest";
import { fakeApiLayer } from "../../testing/fakeApi";
import { normalizeAdjustments } from "../engine";
import { deleteFotoPreset, importLightroomPresets, listFotoPresets, saveFotoPreset, toEditorPreset } from "./api";
import { applyPreset, countPresets, PREMIUM, RECOMENDADO, SUAS_TREE } from "./builtin";
import { parseLightroomPreset, readLightroomValue } from "./lightroom";

const find = (name: string, group = "P&B") => SUAS_TREE.flatMap((t) => [t, ...(t.groups ?? [])]).find((t) => t.title === group)!
  .presets.find((p) => p.name === name)!;

describe("built-in presets", () => {
  it("a replacing preset starts from the defaults, a merging one keeps the current set", () => {
    const edited = normalizeAdjustments({ autoLevels: false, exposure: 40, grain: 10 });
    const bw = applyPreset(edited, find("P&B Simples"));
    expect(bw).toEqual(normalizeAdjustments({ saturation: -100, contrast: 8 }));
    const sharp = applyPreset(bw, find("Média", "Nitidez"));
    expect(sharp).toEqual(normalizeAdjustments({ saturation: -100, contrast: 8, sharpness: 45 }));
  });

  it("holds the library's groups", () => {
    expect([RECOMENDADO.length, PREMIUM.length]).toEqual([8, 6]);
    expect(SUAS_TREE.map((t) => t.title)).toEqual(["Cor", "Criativa", "P&B", "Retratos", "Padrões"]);
    expect(find("P&B Tons de Sépia").adj).toMatchObject({ saturation: -88, temperature: 22 });
    expect(find("Pele média e pele negra 02 Quente", "Retratos").adj).toEqual({
      exposure: 7, contrast: 8, shadows: 14, vibrance: 8, temperature: 12, skinSmoothing: 22, blemishRemoval: 18,
      underEyeShadows: 20, skinToneEvenness: 22,
    });
    expect(countPresets(SUAS_TREE)).toBe(6 + 13 + 10 + 21 + 5 + 4 + 4 + 10 + 4 + 3);
  });
});

describe("Lightroom presets", () => {
  const xmp = `<x:xmpmeta><rdf:Description crs:Exposure2012="+0.50" crs:Temperature="5500" crs:Sharpness="40"
    crs:ShadowTint="+5"><crs:Name><rdf:Alt><rdf:li xml:lang="x-default">Quente &amp; claro</rdf:li></rdf:Alt></crs:Name>
    </rdf:Description></x:xmpmeta>`;

  it("reads an XMP: exposure, kelvin temperature, sharpness, the name; automatics off", () => {
    const preset = parseLightroomPreset(xmp, "arquivo.xmp")!;
    expect(preset.nome).toBe("Quente & claro");
    expect(preset.ajustes).toEqual(
      normalizeAdjustments({ autoLevels: false, autoColor: false, exposure: 50, temperature: -18, sharpness: 27 }),
    );
  });

  it.each([
    ["a bare Lua line and a title", 's = { title = "Meu retrato", value = { Contrast = 25, } }', "x.lrtemplate", "Meu retrato", { contrast: 25 }],
    ["an element, quoted bare values", '<crs:Vibrance>12</crs:Vibrance> Saturation = "-30"', " Foto 1 .xmp", "Foto 1", { vibrance: 12, saturation: -30 }],
    ["a ZSTR title falls back to the file name", 'title = ZSTR "$$$/x=y", Clarity = 10', "Claro.lrtemplate", "Claro", { clarity: 10 }],
    ["values beyond the sliders are clamped", 'crs:Contrast2012="900" crs:Vignette="2" crs:PostCropVignetteAmount="-1e9x" IncrementalTemperature = -400',
      ".xmp", "Preset importado", { contrast: 100, temperature: -100 }],
  ])("%s", (_case, text, file, nome, values) => {
    const preset = parseLightroomPreset(text, file)!;
    expect(preset.nome).toBe(nome);
    expect(preset.ajustes).toEqual(normalizeAdjustments({ autoLevels: false, autoColor: false, ...values }));
  });

  it("ignores files without any key, and keys that only end like one", () => {
    expect(parseLightroomPreset("<x:xmpmeta crs:ShadowTint=\"+5\" crs:IncrementalTemperatureX=\"3\"/>", "a.xmp")).toBeNull();
    expect(readLightroomValue('crs:ShadowTint="+5"', "Tint")).toBeUndefined();
    expect(readLightroomValue("Temperature = 1.2.3", "Temperature")).toBeUndefined();
  });
});

describe("preset API against the fake", () => {
  it("lists, saves, imports and deletes; only the author deletes", async () => {
    const { layer, signIn } = fakeApiLayer();
    signIn("demo");
    const seeded = (await listFotoPresets(layer)).map(toEditorPreset);
    expect(seeded.map((p) => [p.name, p.escopo, p.origem, p.canEdit])).toEqual([
      ["Formatura quente", "usuario", null, true],
      ["Matte Lightroom", "usuario", "lightroom", true],
      ["Padrão do estúdio", "tenant", null, false],
    ]);
    const saved = await saveFotoPreset(layer, { nome: "Nova", escopo: "tenant", ajustes: normalizeAdjustments({ exposure: 3 }) });
    expect(saved).toMatchObject({ nome: "Nova", escopo: "tenant", pode_editar: true });
    const imported = await importLightroomPresets(layer, "usuario", [{ nome: "LR", ajustes: normalizeAdjustments() }]);
    expect(imported.importados).toBe(1);
    expect(imported.presets[0]).toMatchObject({ origem: "lightroom" });
    await deleteFotoPreset(layer, saved.id);
    await expect(deleteFotoPreset(layer, seeded[2]!.id)).rejects.toMatchObject({ status: 403 });
    expect((await listFotoPresets(layer)).map((p) => p.nome)).toEqual(["Formatura quente", "Matte Lightroom", "Padrão do estúdio", "LR"]);
  });
});
