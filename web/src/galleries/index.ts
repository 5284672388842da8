// Galleries: the client of the gallery and facial endpoints, their records and pure rules, and the
// forms that also run as child windows.
export { createGalleryApi, RETRY_ALL_MAX_PASSES, type GalleryApi, type GalleryApiDeps } from "./api";
export { categoryLabel, isVideoCategory, storageLabel } from "./logic";
export { useGalleryApi } from "./hooks";
export { NovaGaleriaModal, EditarGaleriaModal, type NovaGaleriaModalProps, type EditarGaleriaModalProps } from "./GaleriaForm";
export { FormandoFotosModal, type FormandoFotosModalProps } from "./FormandoFotosModal";
export { EditarVinculosModal, type EditarVinculosModalProps } from "./EditarVinculosModal";
export { PhotoPreviewWindow, previewFromParams } from "./PhotoPreviewWindow";
export type * from "./types";
