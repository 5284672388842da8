// The video product: its section screen and windows, and the layers beneath them (the catalogue
// and streaming clients, the native command wrappers and the publishing pipeline).
export { ADMIN_BASE, asFlag, buildVideoQuery, createVideoApi, type StreamingRequestOptions, type VideoApi, type VideoApiDeps } from "./api";
export { createVideoClients, type VideoClients } from "./clients";
export { createVideoNative, TOOLS_PLACEHOLDER, type VideoNative, type VideoNativeDeps } from "./native";
export { categorySlug } from "./slug";
export * from "./texts";
export type * from "./types";
export {
  contentTypeFor,
  MAX_PARALLEL_UPLOADS,
  MAX_PRESIGN_BATCH,
  packageFilePath,
  presignBatchSize,
  publishVideo,
  uploadPackage,
  type Fase,
  type LabelProgress,
  type PipelineDeps,
  type PublishOptions,
  type Published,
  type UploadEvent,
} from "./pipeline";
export { checkProbe, formatClock, PROBE_LIMITS, type ProbeCheck } from "./probe";
export {
  addSample,
  applyUploadEvent,
  chartTop,
  formatElapsed,
  formatSize,
  initialTelemetry,
  recentRate,
  remainingSeconds,
  type RenditionRow,
  type Sample,
  type Telemetry,
  type TelemetryFase,
} from "./telemetry";
export { default as GraduellaTvView } from "./GraduellaTvView";
export { VideoDetailWindow } from "./VideoDetailWindow";
export { CategoryEditor, CategoryEditorLoading } from "./CategoryEditor";
export { VideoUploadWindow } from "./upload/VideoUploadWindow";
export { VideoPlayer } from "./VideoPlayer";
export { useVideoClients } from "./forms";
