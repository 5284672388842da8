// The places of the upload queue's pieces in the main frame: the indicator in the top bar, and the
// bars of failed and held uploads at the foot of every section. A frame without an upload
// provider (a test of the frame alone) shows none of them.

import { useContext } from "react";
import { UploadErrorsBar, UploadIndicator, UploadResumeBar, UploadsContext } from "../../uploads";

export function UploadIndicatorSlot() {
  return useContext(UploadsContext) ? <UploadIndicator /> : null;
}

export function UploadBarsSlot() {
  if (!useContext(UploadsContext)) return null;
  return (
    <div className="upload-bars">
      <UploadResumeBar />
      <UploadErrorsBar />
    </div>
  );
}
