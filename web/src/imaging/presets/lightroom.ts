// Lightroom presets (XMP files and the older Lua .lrtemplate files) read into adjustment sets.
// The reader is pattern-based on purpose: preset files in the wild are often not well-formed XML.

import { adjustmentSliders, normalizeAdjustments, type Adjustments, type SliderKey } from "../engine";

export type ImportedPreset = { nome: string; ajustes: Adjustments };

const NUMBER = "([+-]?[0-9.]+)";
const escapeKey = (key: string) => key.replace(/[^A-Za-z0-9]/g, "");

const toNumber = (text: string | undefined): number | undefined => {
  if (text === undefined) return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
};

/** The key's number: an attribute crs:KEY="n", an element <crs:KEY>n</crs:KEY>, or a bare KEY = n. */
export function readLightroomValue(text: string, key: string): number | undefined {
  const k = escapeKey(key);
  const forms = [
    new RegExp(`crs:${k}\\s*=\\s*"\\s*${NUMBER}\\s*"`, "i"),
    new RegExp(`<crs:${k}>\\s*${NUMBER}\\s*</crs:${k}>`, "i"),
    // A left boundary: "crs:ShadowTint" must not feed Tint, nor IncrementalTemperature Temperature.
    new RegExp(`(?<![A-Za-z0-9_:])${k}\\s*=\\s*"?\\s*${NUMBER}`, "i"),
  ];
  for (const form of forms) {
    const value = toNumber(form.exec(text)?.[1]);
    if (value !== undefined) return value;
  }
  return undefined;
}

const H = (x: number) => Math.min(100, Math.max(-100, Math.round(x)));

type Rule = { key: SliderKey; from: string[]; convert?: (v: number) => number };

const RULES: Rule[] = [
  { key: "exposure", from: ["Exposure2012", "Exposure"], convert: (v) => H(v * 100) },
  { key: "contrast", from: ["Contrast2012", "Contrast"] },
  { key: "highlights", from: ["Highlights2012", "HighlightRecovery"] },
  { key: "shadows", from: ["Shadows2012", "FillLight"] },
  { key: "whites", from: ["Whites2012"] },
  { key: "blacks", from: ["Blacks2012"] },
  { key: "saturation", from: ["Saturation"] },
  { key: "vibrance", from: ["Vibrance"] },
  { key: "clarity", from: ["Clarity2012", "Clarity"] },
  { key: "sharpness", from: ["Sharpness"], convert: (v) => H(v / 1.5) },
  { key: "vignette", from: ["PostCropVignetteAmount"] },
  { key: "tint", from: ["IncrementalTint", "Tint"], convert: H },
];

const RANGES = new Map(adjustmentSliders.map((s) => [s.key, [s.min, s.max] as const]));

// Imported values are clamped to their slider: a crafted or old-process file can carry any number.
const clampToSlider = (key: SliderKey, value: number) => {
  const [min, max] = RANGES.get(key) ?? [-100, 100];
  return Math.min(max, Math.max(min, value));
};

const firstValue = (text: string, keys: string[]) => {
  for (const key of keys) {
    const value = readLightroomValue(text, key);
    if (value !== undefined) return value;
  }
  return undefined;
};

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
const decodeEntities = (s: string) => s.replace(/&(amp|lt|gt|quot|apos);/g, (_all, e: string) => ENTITIES[e] ?? "");

function presetName(text: string, fileName: string): string {
  const stem = fileName.replace(/\.[^.]*$/, "").trim();
  const fallback = stem || "Preset importado";
  const element = /<crs:Name>([\s\S]*?)<\/crs:Name>/i.exec(text)?.[1];
  const candidates = [
    element === undefined ? undefined : /<rdf:li[^>]*>([^<]*)</i.exec(element)?.[1],
    /crs:Name\s*=\s*"([^"]*)"/i.exec(text)?.[1],
    /(?<![A-Za-z0-9_])title\s*=\s*"([^"]*)"/i.exec(text)?.[1],
  ];
  for (const candidate of candidates) {
    const name = candidate === undefined ? "" : decodeEntities(candidate).trim();
    if (name) return name;
  }
  return fallback;
}

/** The preset of one file, or null when the file holds none of the keys. */
export function parseLightroomPreset(text: string, fileName: string): ImportedPreset | null {
  const ajustes = normalizeAdjustments({ autoLevels: false, autoColor: false });
  let found = false;
  for (const rule of RULES) {
    const value = firstValue(text, rule.from);
    if (value === undefined) continue;
    ajustes[rule.key] = clampToSlider(rule.key, rule.convert ? rule.convert(value) : value);
    found = true;
  }
  const incremental = readLightroomValue(text, "IncrementalTemperature");
  const kelvin = readLightroomValue(text, "Temperature");
  if (incremental !== undefined) {
    ajustes.temperature = H(incremental);
    found = true;
  } else if (kelvin !== undefined && kelvin > 1000) {
    ajustes.temperature = H((kelvin - 6500) / 55);
    found = true;
  }
  return found ? { nome: presetName(text, fileName), ajustes } : null;
}
