// Invitations: layouts and their elements, variables, rendering, the layout store and the class steps.
export * from "./types";
export * from "./layout";
export * from "./variables";
export * from "./render";
export { createImageCache, pageImageCache, IMAGE_LOAD_FAILED, type ImageLoader, type LoadedImage } from "./imageCache";
export { ConvitePreview, previewDpi, type ConvitePreviewProps } from "./ConvitePreview";
export { createConviteApi, type ConviteApi, type ConviteApiDeps, type GeradoRecord, type Req as ConviteReq } from "./api";
export { createArteStore, type ArteStore } from "./artStore";
export {
  createLayoutStore,
  exportLayoutJson,
  importLayoutJson,
  layoutOfTemplate,
  templateBodyOf,
  INVALID_LAYOUT_FILE,
  SYNC_FAILED,
  type LayoutList,
  type LayoutStore,
  type SyncResult,
} from "./layoutStore";
export { defaultConvitePrefs, readConvitePrefs, writeConvitePrefs, type ConvitePrefs } from "./prefs";
export { conviteServicesOf, useConviteServices, type ConviteServices } from "./services";
export { LayoutEditor, type LayoutEditorProps } from "./LayoutEditor";
