// FIXME: the upload indicator of the top bar and the bars of failed and held uploads take these
// places once the upload provider's queue UI exists.

export function UploadIndicatorSlot() {
  return null;
}

export function UploadBarsSlot() {
  return null;
}
