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
