export {
  createPrintFolder,
  printFileName,
  PRINT_DIR_KEY,
  type PrintFolder,
  type PrintFolderDeps,
  type SaveTarget,
} from "./printFolder";
export * from "./engine";
export {
  decodeOriented,
  drawOriented,
  exifOrientationOf,
  orientationMatrix,
  readBytes,
  readExifOrientation,
  supportsImageOrientation,
  type DecodedImage,
  type Orientation,
} from "./orientation";
export { FotoEditor, type FotoEditorProps } from "./FotoEditor/FotoEditor";
export { createThumbQueue, type ThumbQueue } from "./EditorView/thumbQueue";
export { createLocalImages, dataUrlToBlob, folderName, isArtImage, isPhotoFile, isRawFile, type LocalImages, type LocalPhoto } from "./localImages";
export { listFotoPresets, saveFotoPreset, deleteFotoPreset, importLightroomPresets, toEditorPreset } from "./presets/api";
export type { EditorPreset, ServerPreset } from "./presets/api";
export { useImaging, imagingOf, type Imaging } from "./useImaging";
