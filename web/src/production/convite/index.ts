// Invitations: layouts and their elements, variables, rendering, the layout store and the class steps.
export * from "./types";
export * from "./layout";
export * from "./variables";
export * from "./render";
export { createImageCache, pageImageCache, IMAGE_LOAD_FAILED, type ImageLoader, type LoadedImage } from "./imageCache";
export { ConvitePreview, previewDpi, type ConvitePreviewProps } from "./ConvitePreview";
