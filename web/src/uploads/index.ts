// Photo intake and upload: the calls to the business's upload endpoints.
export {
  createUploadApi,
  GALLERY_UPLOAD_TIMEOUT_MS,
  type ConfirmEntregaS3,
  type ConfirmSelecaoS3,
  type DeletablePhoto,
  type EntregaPresignedUrls,
  type GalleryUploadAnswer,
  type IndexFacesAnswer,
  type PresignRequest,
  type S3Keys,
  type SelecaoPresignedUrls,
  type UploadApi,
  type UploadApiDeps,
  type UploadedPhoto,
  type UploadFile,
  type UploadGalleryPhotosOptions,
} from "./api";
export { UploadProvider, type UploadProviderProps } from "./UploadProvider";
export { UploadIndicator, indicatorLabel } from "./UploadIndicator";
export { UploadErrorsBar, UploadResumeBar } from "./UploadBars";
export {
  browserHints,
  getOriginalSemProcessamento,
  getSystemInfo,
  getUploadConcurrency,
  isUploadAutoTuning,
  ORIGINAL_SEM_PROCESSAMENTO_EVENT,
  ramTierIndex,
  ramTiers,
  recommendConcurrency,
  setManualConcurrency,
  setOriginalSemProcessamento,
  setRecommendedConcurrency,
  setUploadAutoTuning,
  type MachineHints,
} from "./tuning";
export { clearUploadHistory, readUploadHistory, type UploadHistoryEntry } from "./history";
export {
  HELD,
  queueScope,
  randomId,
  uploadIdentity,
  type HeldTarget,
  type NewQueueRow,
  type QueueChanges,
  type QueueCounts,
  type QueueMeta,
  type QueueRow,
  type TargetKind,
  type TargetRef,
  type TargetRow,
  type UploadQueueStore,
  type UploadStatus,
} from "./queueStore";
export {
  getQueueStore,
  openUserQueue,
  queueBlobs,
  queueWrite,
  type LegacyItem,
  type OpenQueueOptions,
  type QueueBlobs,
} from "./uploadQueueDb";
export { drawOriented, jpegName, readExifOrientation } from "./orientation";
export {
  decodeOriented,
  makeEntregaVariants,
  makeSelecaoVariants,
  prepareGalleryUpload,
  reencodeForGallery,
  supportsImageOrientation,
  type ImageBackend,
  type PreparedGalleryFile,
} from "./prepare";
export { isUploadRetryable, uploadVariants, withRetry } from "./retry";
export { createSenders, type SenderDeps, type SenderHooks } from "./senders";
export {
  useUploads,
  UploadsContext,
  type LastUploaded,
  type UploadCounts,
  type UploadItem,
  type UploadItemInput,
  type UploadsValue,
  type UploadTarget,
} from "./context";
export { NativeDropWatch, UNCLAIMED_DROP_TEXT, UploadDropzone, type UploadDropzoneProps } from "./UploadDropzone";
export {
  baseName,
  createIntake,
  expandDroppedPaths,
  extensionOf,
  filterByExtension,
  pickUploadFiles,
  pickUploadFolders,
  pushDropTarget,
  readPathAsFile,
  uploadImageExtensions,
  type DropPosition,
  type DropTarget,
  type Intake,
  type IntakeDeps,
  type ReadPathDeps,
} from "./intake";
