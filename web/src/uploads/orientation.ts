// EXIF orientation of JPEG photos, and drawing a bitmap with an orientation applied: the imaging
// module's, shared with the photo editor's worker. WebKitGTK's decoder may or may not honour the
// orientation itself; callers ask decodeOriented (prepare.ts), which leaves the orientation pending
// when the decoder ignores it.

export {
  drawOriented,
  orientationMatrix,
  readBytes,
  readExifOrientation,
} from "../imaging";

/** The trimmed name with its last extension replaced by ".jpg"; a blank name becomes "imagem.jpg". */
export function jpegName(name: string): string {
  const trimmed = name.trim() || "imagem";
  const dot = trimmed.lastIndexOf(".");
  return `${dot > 0 ? trimmed.slice(0, dot) : trimmed}.jpg`;
}
