export {
  adjustmentGroups,
  adjustmentSliders,
  autoValueDisplay,
  DEFAULT_ADJUSTMENTS,
  normalizeAdjustments,
  summarizeAdjustments,
  type AdjustmentGroup,
  type Adjustments,
  type AdjustmentsInput,
  type AdjustmentSlider,
  type AutoValue,
  type ImageAnalysis,
  type SliderKey,
  type SummaryEntry,
} from "./adjustments";
export { analyzeImage, computeHistogram, type Histogram } from "./analysis";
export { applyAdjustments, sharpenImage } from "./apply";
export { boxBlurMask, boxBlurRgb } from "./blur";
export { hueOf, retouchSkin, skinLikelihood } from "./skin";
