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
export {
  createEditWorker,
  createInProcessEditWorker,
  editTargetSize,
  renderEditJob,
  webviewRenderEnv,
  type EditJob,
  type EditReply,
  type EditResult,
  type EditWorkerFactory,
  type EditWorkerHandle,
  type RenderEnv,
} from "./editWorker";
