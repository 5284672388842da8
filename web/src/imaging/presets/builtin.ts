// The built-in preset library of the photo editor, by group. A preset without the merge flag
// replaces the whole adjustment set (defaults overlaid with its values); a merging one overlays
// its values on the current set.

import { normalizeAdjustments, type Adjustments, type AdjustmentsInput } from "../engine";

export type BuiltinPreset = { name: string; adj: AdjustmentsInput; merge?: boolean };
export type PresetTree = { title: string; presets: readonly BuiltinPreset[]; groups?: readonly PresetTree[] };

const p = (name: string, adj: AdjustmentsInput): BuiltinPreset => ({ name, adj });
const m = (name: string, adj: AdjustmentsInput): BuiltinPreset => ({ name, adj, merge: true });
// Black and white presets start from a fully desaturated image unless they say otherwise.
const bw = (name: string, adj: AdjustmentsInput): BuiltinPreset => ({ name, adj: { saturation: -100, ...adj } });

const RETOQUE_NATURAL: AdjustmentsInput = {
  highlights: -8, shadows: 10, clarity: -3, vibrance: 8, skinSmoothing: 20, blemishRemoval: 18, underEyeShadows: 14,
  skinToneEvenness: 22, rednessReduction: 12, shineControl: 10, textureRecovery: 28,
};

export const RECOMENDADO: readonly BuiltinPreset[] = [
  p("Natural", { contrast: 5, vibrance: 6, clarity: 4 }),
  p("Vívido", { vibrance: 28, saturation: 12, contrast: 12 }),
  p("Contraste alto", { contrast: 30, blacks: -10, whites: 12, clarity: 10 }),
  p("Retrato suave", {
    exposure: 5, highlights: -10, shadows: 10, clarity: -4, vibrance: 8, skinSmoothing: 26, blemishRemoval: 20,
    underEyeShadows: 14, skinToneEvenness: 22, rednessReduction: 14, shineControl: 10, textureRecovery: 34,
  }),
  p("Retoque natural", RETOQUE_NATURAL),
  p("Retoque avançado", {
    exposure: 2, highlights: -12, shadows: 14, clarity: -4, vibrance: 8, skinSmoothing: 48, blemishRemoval: 58,
    underEyeShadows: 38, skinToneEvenness: 44, rednessReduction: 38, shineControl: 34, textureRecovery: 56,
  }),
  bw("P&B Contraste alto", { contrast: 34, blacks: -12, whites: 12 }),
  p("Quente & sombrio", { temperature: 14, exposure: -8, contrast: 16, vignette: -22 }),
];

export const PREMIUM: readonly BuiltinPreset[] = [
  p("Névoa", { contrast: -20, blacks: 24, whites: -8, clarity: -12 }),
  p("Instantâneo vintage", { temperature: 12, saturation: -14, blacks: 16, contrast: -6, vignette: -20, grain: 18 }),
  p("Foto Envelhecida", { temperature: 14, saturation: -20, blacks: 20, contrast: -6, vignette: -26, grain: 30 }),
  p("Turquesa e vermelho", { temperature: -10, tint: 8, vibrance: 16, saturation: 8 }),
  p("Fosco frio", { temperature: -12, blacks: 18, contrast: -8, saturation: -8 }),
  p("Contraste quente", { temperature: 16, contrast: 20, clarity: 8, vignette: -12 }),
];

const COR: readonly BuiltinPreset[] = [
  p("Natural", { contrast: 5, vibrance: 6, clarity: 4 }),
  p("Brilhante", { exposure: 7, contrast: 8, whites: 12, vibrance: 14 }),
  p("Contraste alto", { contrast: 30, blacks: -10, whites: 12, clarity: 10 }),
  p("Alto contraste e detalhes", { contrast: 28, clarity: 24, sharpness: 22, whites: 10, blacks: -8 }),
  p("Vívido", { vibrance: 28, saturation: 12, contrast: 12 }),
  p("Fosco", { blacks: 20, contrast: -8, highlights: -6, saturation: -6 }),
];

const CRIATIVA: readonly BuiltinPreset[] = [
  p("Contraste sem saturação", { contrast: 26, saturation: -18, clarity: 8 }),
  p("Luz fria", { temperature: -22, tint: -6, contrast: 8 }),
  p("Turquesa e vermelho", { temperature: -10, tint: 8, vibrance: 16, saturation: 8 }),
  p("Névoa", { contrast: -20, blacks: 24, whites: -8, clarity: -12 }),
  p("Instantâneo vintage", { temperature: 12, saturation: -14, blacks: 16, contrast: -6, vignette: -20 }),
  p("Contraste quente", { temperature: 16, contrast: 20, clarity: 8 }),
  p("Simples e verde", { tint: -10, vibrance: 8, saturation: -4 }),
  p("Vermelho fosco forte", { temperature: 12, saturation: -10, blacks: 20, contrast: 12 }),
  p("Sombras quentes", { temperature: 10, shadows: 12, blacks: 8 }),
  p("Foto Envelhecida", { temperature: 14, saturation: -20, blacks: 20, contrast: -6, vignette: -26, grain: 30 }),
  p("Fosco frio", { temperature: -12, blacks: 18, contrast: -8, saturation: -8 }),
  p("Sombras frias e destaques quentes", { temperature: 8, shadows: -8, highlights: 6, vibrance: 6 }),
  p("Quente & sombrio", { temperature: 14, exposure: -8, contrast: 16, vignette: -22 }),
];

const PB: readonly BuiltinPreset[] = [
  bw("P&B Paisagem", { contrast: 18, clarity: 16, sharpness: 12 }),
  bw("P&B Contraste alto", { contrast: 34, blacks: -12, whites: 12 }),
  bw("P&B Perfurar", { contrast: 24, clarity: 20 }),
  bw("P&B Contraste baixo", { contrast: -12, blacks: 10 }),
  bw("P&B Simples", { contrast: 8 }),
  bw("P&B Suave", { contrast: -6, highlights: -8, shadows: 8 }),
  bw("P&B Infravermelho", { contrast: 20, exposure: 6, clarity: 10 }),
  bw("P&B Tons de selênio", { contrast: 16, blacks: -6 }),
  bw("P&B Tons de Sépia", { saturation: -88, temperature: 22, contrast: 8 }),
  bw("P&B Dividir tons", { contrast: 14, shadows: 6, highlights: -6 }),
];

const peleMedia = (n: string, base: AdjustmentsInput): BuiltinPreset[] => {
  const { clarity: _clarity, ...semClarity } = base;
  return [
    p(`Pele média e pele negra ${n}`, base),
    p(`Pele média e pele negra ${n} Fresco`, { ...semClarity, temperature: -6 }),
    p(`Pele média e pele negra ${n} Quente`, { ...semClarity, temperature: 12 }),
  ];
};

const PELE_01_BASE: AdjustmentsInput = {
  exposure: 6, contrast: 6, shadows: 12, vibrance: 8, skinSmoothing: 18, blemishRemoval: 14, underEyeShadows: 16,
  skinToneEvenness: 18,
};

const RETRATOS: readonly BuiltinPreset[] = [
  p("Retoque natural", RETOQUE_NATURAL),
  p("Retoque completo", {
    exposure: 3, contrast: 4, highlights: -12, shadows: 14, clarity: -5, vibrance: 8, skinSmoothing: 44, blemishRemoval: 52,
    underEyeShadows: 34, skinToneEvenness: 38, rednessReduction: 30, shineControl: 28, textureRecovery: 42,
  }),
  p("Retoque avançado", {
    exposure: 2, contrast: 3, highlights: -14, shadows: 16, clarity: -4, vibrance: 7, skinSmoothing: 52, blemishRemoval: 64,
    underEyeShadows: 42, skinToneEvenness: 48, rednessReduction: 44, shineControl: 42, textureRecovery: 58,
  }),
  p("Olheiras suaves", {
    highlights: -6, shadows: 14, clarity: -2, underEyeShadows: 46, skinToneEvenness: 16, skinSmoothing: 14, shineControl: 12,
    textureRecovery: 20,
  }),
  p("Uniformizar pele", {
    contrast: -2, highlights: -8, shadows: 8, vibrance: 6, skinToneEvenness: 54, blemishRemoval: 28, skinSmoothing: 24,
    rednessReduction: 24, shineControl: 14, textureRecovery: 34,
  }),
  m("Reduzir vermelhidão", { rednessReduction: 56, skinToneEvenness: 22, blemishRemoval: 18, textureRecovery: 32 }),
  m("Controlar brilho", { shineControl: 58, highlights: -8, skinToneEvenness: 16, textureRecovery: 28 }),
  p("Textura editorial", {
    skinSmoothing: 38, blemishRemoval: 42, skinToneEvenness: 34, rednessReduction: 22, shineControl: 26, textureRecovery: 72,
  }),
  p("Pele clara 01", {
    exposure: 4, contrast: 4, highlights: -8, shadows: 8, clarity: -4, vibrance: 6, temperature: 4, skinSmoothing: 20,
    blemishRemoval: 16, skinToneEvenness: 20, rednessReduction: 18, textureRecovery: 32,
  }),
  p("Pele clara 02", {
    exposure: 5, contrast: 6, highlights: -10, shadows: 10, clarity: -4, vibrance: 6, temperature: 6, skinSmoothing: 24,
    blemishRemoval: 22, underEyeShadows: 14, skinToneEvenness: 22, rednessReduction: 22, shineControl: 12, textureRecovery: 36,
  }),
  p("Pele clara 03", {
    exposure: 6, contrast: 6, highlights: -10, shadows: 12, clarity: -6, vibrance: 8, temperature: 8, skinSmoothing: 30,
    blemishRemoval: 28, underEyeShadows: 18, skinToneEvenness: 28, rednessReduction: 26, shineControl: 16, textureRecovery: 42,
  }),
  p("Pele média e pele negra 01", {
    exposure: 6, contrast: 6, shadows: 12, clarity: -2, vibrance: 8, temperature: 6, skinSmoothing: 18, blemishRemoval: 16,
    underEyeShadows: 18, skinToneEvenness: 20, shineControl: 16, textureRecovery: 34,
  }),
  p("Pele média e pele negra 01 Fresco", { ...PELE_01_BASE, temperature: -6 }),
  p("Pele média e pele negra 01 Quente", { ...PELE_01_BASE, temperature: 12 }),
  ...peleMedia("02", {
    exposure: 7, contrast: 8, shadows: 14, clarity: -2, vibrance: 8, temperature: 6, skinSmoothing: 22, blemishRemoval: 18,
    underEyeShadows: 20, skinToneEvenness: 22,
  }),
  ...peleMedia("03", {
    exposure: 8, contrast: 8, shadows: 16, clarity: -2, vibrance: 10, temperature: 6, skinSmoothing: 26, blemishRemoval: 22,
    underEyeShadows: 24, skinToneEvenness: 26,
  }),
  p("Pele média e pele negra 04", {
    exposure: 9, contrast: 9, shadows: 18, clarity: -2, vibrance: 10, temperature: 8, skinSmoothing: 30, blemishRemoval: 24,
    underEyeShadows: 28, skinToneEvenness: 30,
  }),
];

const SKIN_KEYS = [
  "skinSmoothing", "blemishRemoval", "underEyeShadows", "skinToneEvenness", "rednessReduction", "shineControl", "textureRecovery",
] as const;
const skin = (name: string, values: readonly number[]) =>
  m(name, Object.fromEntries(SKIN_KEYS.map((k, i) => [k, values[i] ?? 0])) as AdjustmentsInput);
const levels = (key: "grain" | "sharpness" | "vignette", values: readonly [number, number, number, number]) =>
  (["Nenhum", "Suave", "Média", "Carregado"] as const).map((name, i) => m(name, { [key]: values[i] }));

const PADROES: readonly PresetTree[] = [
  {
    title: "Curva",
    presets: [
      m("Nenhum", { contrast: 0, highlights: 0, shadows: 0, whites: 0, blacks: 0 }),
      m("Curva S forte", { contrast: 30, blacks: -8, whites: 8 }),
      m("Processo cruzado", { contrast: 16, shadows: 12, highlights: -8, blacks: 6 }),
      m("Simples", { contrast: 10 }),
      m("Sombras de elevação", { blacks: 20, shadows: 14 }),
    ],
  },
  { title: "Granulado", presets: levels("grain", [0, 15, 35, 60]) },
  { title: "Nitidez", presets: levels("sharpness", [0, 20, 45, 75]) },
  {
    title: "Retoque de pele",
    presets: [
      skin("Nenhum", [0, 0, 0, 0, 0, 0, 0]),
      skin("Suave", [18, 14, 10, 16, 10, 8, 28]),
      skin("Natural", [28, 24, 18, 24, 16, 12, 38]),
      skin("Completo", [46, 54, 36, 42, 32, 28, 48]),
      skin("Avançado", [54, 66, 44, 52, 46, 42, 62]),
      m("Só manchas", { blemishRemoval: 65, textureRecovery: 48 }),
      m("Só olheiras", { underEyeShadows: 62, shineControl: 16 }),
      m("Só tom uniforme", { skinToneEvenness: 62, rednessReduction: 22, textureRecovery: 36 }),
      m("Só vermelhidão", { rednessReduction: 65, skinToneEvenness: 24 }),
      m("Só brilho", { shineControl: 65, highlights: -6, textureRecovery: 26 }),
    ],
  },
  { title: "Vinheta", presets: levels("vignette", [0, -20, -40, -65]) },
  {
    title: "Ótica",
    presets: [m("Correção de AC", {}), m("Correção de Lente", { vignette: 15 }), m("Correção de lente e de AC", { vignette: 15 })],
  },
];

/** The built-in tree under "Suas", after the user's saved and imported presets. */
export const SUAS_TREE: readonly PresetTree[] = [
  { title: "Cor", presets: COR },
  { title: "Criativa", presets: CRIATIVA },
  { title: "P&B", presets: PB },
  { title: "Retratos", presets: RETRATOS },
  { title: "Padrões", presets: [], groups: PADROES },
];

export function countPresets(trees: readonly PresetTree[]): number {
  return trees.reduce((n, t) => n + t.presets.length + countPresets(t.groups ?? []), 0);
}

/** A replacing preset starts from the defaults; a merging one keeps the current set. */
export function applyPreset(current: AdjustmentsInput, preset: { adj: AdjustmentsInput; merge?: boolean }): Adjustments {
  return preset.merge ? normalizeAdjustments({ ...normalizeAdjustments(current), ...preset.adj }) : normalizeAdjustments(preset.adj);
}
