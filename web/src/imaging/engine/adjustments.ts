// The adjustment record, its slider groups and the texts that describe a set of adjustments.

export type Adjustments = {
  autoLevels: boolean;
  autoColor: boolean;
  temperature: number;
  tint: number;
  exposure: number;
  contrast: number;
  highlights: number;
  shadows: number;
  whites: number;
  blacks: number;
  clarity: number;
  sharpness: number;
  vibrance: number;
  saturation: number;
  skinSmoothing: number;
  blemishRemoval: number;
  underEyeShadows: number;
  skinToneEvenness: number;
  rednessReduction: number;
  shineControl: number;
  textureRecovery: number;
  vignette: number;
  grain: number;
};

/** A stored or partial adjustment set: missing (or undefined) keys take their defaults. */
export type AdjustmentsInput = { [K in keyof Adjustments]?: Adjustments[K] | undefined };

export type SliderKey = Exclude<keyof Adjustments, "autoLevels" | "autoColor">;

export type ImageAnalysis = { gainR: number; gainG: number; gainB: number; black: number; white: number };

export type AdjustmentSlider = { key: SliderKey; label: string; min: number; max: number };
export type AdjustmentGroup = { title: string; sliders: readonly AdjustmentSlider[] };

export type SummaryEntry = { label: string; value: string };
export type AutoValue = { label: string; value: number; min: number; max: number };

export const DEFAULT_ADJUSTMENTS: Readonly<Adjustments> = Object.freeze({
  autoLevels: true,
  autoColor: false,
  temperature: 0,
  tint: 0,
  exposure: 0,
  contrast: 0,
  highlights: 0,
  shadows: 0,
  whites: 0,
  blacks: 0,
  clarity: 0,
  sharpness: 0,
  vibrance: 0,
  saturation: 0,
  skinSmoothing: 0,
  blemishRemoval: 0,
  underEyeShadows: 0,
  skinToneEvenness: 0,
  rednessReduction: 0,
  shineControl: 0,
  textureRecovery: 0,
  vignette: 0,
  grain: 0,
});

/** The defaults overlaid with the given keys; keys given as undefined keep their default. */
export function normalizeAdjustments(partial?: AdjustmentsInput | null): Adjustments {
  const out: Adjustments = { ...DEFAULT_ADJUSTMENTS };
  if (partial) {
    for (const [key, value] of Object.entries(partial)) {
      if (value !== undefined) (out as Record<string, unknown>)[key] = value;
    }
  }
  return out;
}

const slider = (key: SliderKey, label: string, min = -100, max = 100): AdjustmentSlider => ({ key, label, min, max });

export const adjustmentGroups: readonly AdjustmentGroup[] = [
  { title: "Balanço de branco", sliders: [slider("temperature", "Temperatura"), slider("tint", "Matiz")] },
  {
    title: "Tonalidade",
    sliders: [
      slider("exposure", "Exposição"),
      slider("contrast", "Contraste"),
      slider("highlights", "Realces"),
      slider("shadows", "Sombras"),
      slider("whites", "Brancos"),
      slider("blacks", "Pretos"),
    ],
  },
  {
    title: "Presença",
    sliders: [
      slider("clarity", "Clareza"),
      slider("sharpness", "Nitidez"),
      slider("vibrance", "Vibração"),
      slider("saturation", "Saturação"),
    ],
  },
  {
    title: "Retoque de pele",
    sliders: [
      slider("skinSmoothing", "Suavizar pele", 0, 100),
      slider("blemishRemoval", "Espinhas/manchas", 0, 100),
      slider("underEyeShadows", "Olheiras/sombras", 0, 100),
      slider("skinToneEvenness", "Uniformizar tom", 0, 100),
      slider("rednessReduction", "Vermelhidão", 0, 100),
      slider("shineControl", "Brilho da pele", 0, 100),
      slider("textureRecovery", "Textura natural", 0, 100),
    ],
  },
  { title: "Efeitos", sliders: [slider("vignette", "Vinheta"), slider("grain", "Granulado", 0, 100)] },
];

/** Every slider in group order (the summary and the editors walk this list). */
export const adjustmentSliders: readonly AdjustmentSlider[] = adjustmentGroups.flatMap((g) => g.sliders);

/** What an automatic slider shows while its automatic correction is on, or null. */
export function autoValueDisplay(
  key: string,
  adj: AdjustmentsInput | null | undefined,
  analysis: ImageAnalysis | null | undefined,
): AutoValue | null {
  if (!analysis) return null;
  const a = normalizeAdjustments(adj);
  let value: number;
  let min = -100;
  let max = 100;
  if (a.autoLevels && (key === "blacks" || key === "whites")) {
    value = Math.round((key === "blacks" ? analysis.black : analysis.white) * 255);
    min = 0;
    max = 255;
  } else if (a.autoColor && key === "temperature") {
    value = Math.round((analysis.gainR - analysis.gainB) * 95);
  } else if (a.autoColor && key === "tint") {
    value = Math.round(((analysis.gainR + analysis.gainB) / 2 - analysis.gainG) * 115);
  } else {
    return null;
  }
  value = value + 0; // no "-0" on screen
  return { label: String(value), value, min, max };
}

function gainText(gain: number): string {
  const pct = Math.round((gain - 1) * 100) + 0;
  return `${gain >= 1 ? "+" : ""}${pct}%`;
}

export function summarizeAdjustments(
  adj: AdjustmentsInput | null | undefined,
  analysis: ImageAnalysis | null | undefined,
): SummaryEntry[] {
  const a = normalizeAdjustments(adj);
  const out: SummaryEntry[] = [];
  if (a.autoLevels && analysis) {
    const black = Math.round(analysis.black * 255) + 0;
    const white = Math.round(analysis.white * 255) + 0;
    out.push({ label: "Níveis automáticos", value: `preto ${black} · branco ${white}` });
  }
  if (a.autoColor && analysis) {
    out.push({
      label: "Cor automática (WB)",
      value: `R ${gainText(analysis.gainR)} · G ${gainText(analysis.gainG)} · B ${gainText(analysis.gainB)}`,
    });
  }
  for (const s of adjustmentSliders) {
    const v = a[s.key];
    if (v) out.push({ label: s.label, value: v > 0 ? `+${v}` : String(v) });
  }
  return out;
}
