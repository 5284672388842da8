// The upload module's tuning and history for this window, or null while that module offers none.

import type { UploadTuning } from "./env";

export function useUploadTuning(): UploadTuning | null {
  return null;
}
