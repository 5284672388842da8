// The production line's built-in presets: the engine's defaults with a few changes each; all but
// the first turn automatic levels on.

import { DEFAULT_ADJUSTMENTS, normalizeAdjustments, type Adjustments, type AdjustmentsInput } from "../imaging";

export type EsteiraPreset = {
  id: string | number;
  name: string;
  adj: Adjustments;
  escopo?: string;
  origem?: string;
  canEdit?: boolean;
};

const preset = (id: string, name: string, changes: AdjustmentsInput): EsteiraPreset => ({
  id,
  name,
  adj: normalizeAdjustments({ ...DEFAULT_ADJUSTMENTS, autoLevels: true, ...changes }),
  escopo: "builtin",
});

export const BUILTIN_PRESETS: readonly EsteiraPreset[] = [
  preset("builtin.original", "Original (sem ajuste)", { autoLevels: false, autoColor: false }),
  preset("builtin.niveis", "Níveis automáticos", { autoColor: false }),
  preset("builtin.auto-completo", "Automático completo (com cor)", { autoColor: true }),
  preset("builtin.retrato", "Retrato suave", { contrast: 6, shadows: 12, highlights: -10, vibrance: 12, skinSmoothing: 28, blemishRemoval: 24, underEyeShadows: 18, skinToneEvenness: 22, rednessReduction: 14, shineControl: 10, textureRecovery: 34 }),
  preset("builtin.pele-natural", "Pele natural", { highlights: -8, shadows: 10, clarity: -3, vibrance: 8, skinSmoothing: 20, blemishRemoval: 18, underEyeShadows: 14, skinToneEvenness: 22, rednessReduction: 12, shineControl: 10, textureRecovery: 28 }),
  preset("builtin.retoque-completo", "Retoque completo", { exposure: 3, contrast: 4, highlights: -12, shadows: 14, clarity: -5, vibrance: 8, skinSmoothing: 46, blemishRemoval: 54, underEyeShadows: 36, skinToneEvenness: 42, rednessReduction: 32, shineControl: 28, textureRecovery: 48 }),
  preset("builtin.retoque-avancado", "Retoque avançado", { exposure: 2, contrast: 3, highlights: -14, shadows: 16, clarity: -4, vibrance: 8, skinSmoothing: 54, blemishRemoval: 66, underEyeShadows: 44, skinToneEvenness: 52, rednessReduction: 46, shineControl: 42, textureRecovery: 62 }),
  preset("builtin.vivido", "Vívido", { contrast: 18, saturation: 12, vibrance: 20, whites: 8 }),
  preset("builtin.quente", "Tons quentes", { temperature: 22, vibrance: 8 }),
  preset("builtin.pb", "Preto e branco", { saturation: -100, contrast: 14 }),
  preset("builtin.clareado", "Clareado (clean & bright)", { exposure: 8, highlights: -8, shadows: 18, whites: 10, blacks: 6, clarity: -4, vibrance: 8, skinSmoothing: 16, shineControl: 10 }),
  preset("builtin.cinematografico", "Cinematográfico", { temperature: -6, tint: 4, contrast: 14, highlights: -20, shadows: 22, blacks: -14, clarity: 6, vibrance: 12, saturation: -4, vignette: -18 }),
  preset("builtin.filme-classico", "Filme clássico (esmaecido)", { contrast: -6, highlights: -10, shadows: 8, whites: -8, blacks: 20, clarity: -8, vibrance: 8, saturation: -6, grain: 18, vignette: -8 }),
  preset("builtin.golden-hour", "Hora dourada", { temperature: 30, tint: 6, exposure: 4, highlights: -8, shadows: 12, vibrance: 16, saturation: 4 }),
  preset("builtin.frio-editorial", "Frio editorial", { temperature: -24, tint: -4, contrast: 10, highlights: -6, clarity: 8, vibrance: 8, saturation: -8 }),
  preset("builtin.pb-dramatico", "P&B dramático", { saturation: -100, contrast: 30, clarity: 14, whites: 10, blacks: -12, grain: 12, vignette: -14 }),
  preset("builtin.nitidez-impressao", "Nitidez para impressão", { sharpness: 30, clarity: 6, textureRecovery: 22, vibrance: 4 }),
];

export const EXPORT_QUALITIES: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0.9, label: "Boa (JPEG 90)" },
  { value: 0.95, label: "Alta (JPEG 95)" },
  { value: 1, label: "Máxima (JPEG 100)" },
];
