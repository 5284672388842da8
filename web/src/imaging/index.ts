export {
  createPrintFolder,
  printFileName,
  PRINT_DIR_KEY,
  type PrintFolder,
  type PrintFolderDeps,
  type SaveTarget,
} from "./printFolder";
