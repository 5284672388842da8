// Galleries: the client of the gallery and facial endpoints, their records and pure rules.
export { createGalleryApi, RETRY_ALL_MAX_PASSES, type GalleryApi, type GalleryApiDeps } from "./api";
export { categoryLabel, isVideoCategory, storageLabel } from "./logic";
export type * from "./types";
