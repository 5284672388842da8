// The upload module's tuning keys and history, bound to this window's local storage and platform.

import { useMemo } from "react";
import { useServices } from "../shell/services";
import type { Platform } from "../platform";
import {
  clearUploadHistory,
  getOriginalSemProcessamento,
  getSystemInfo,
  getUploadConcurrency,
  isUploadAutoTuning,
  ramTierIndex,
  ramTiers,
  readUploadHistory,
  recommendConcurrency,
  setManualConcurrency,
  setOriginalSemProcessamento,
  setRecommendedConcurrency,
  setUploadAutoTuning,
} from "../uploads";
import type { UploadTuning } from "./env";

export function uploadTuningFor(storage: Storage | undefined, platform: Pick<Platform, "isDesktopApp" | "invoke">): UploadTuning {
  return {
    getUploadConcurrency: () => getUploadConcurrency(storage),
    isUploadAutoTuning: () => isUploadAutoTuning(storage),
    setUploadAutoTuning: (on) => setUploadAutoTuning(storage, on),
    setRecommendedConcurrency: (n) => setRecommendedConcurrency(storage, n),
    setManualConcurrency: (n) => setManualConcurrency(storage, n),
    recommendConcurrency,
    ramTierIndex,
    ramTiers,
    getSystemInfo: () => getSystemInfo(platform),
    getOriginalSemProcessamento: () => getOriginalSemProcessamento(storage),
    setOriginalSemProcessamento: (on) => setOriginalSemProcessamento(storage, on),
    readUploadHistory: (tenantId) => readUploadHistory(storage, tenantId),
    clearUploadHistory: (tenantId) => clearUploadHistory(storage, tenantId),
  };
}

export function useUploadTuning(): UploadTuning {
  const { storage, platform } = useServices();
  return useMemo(() => uploadTuningFor(storage.local, platform), [storage.local, platform]);
}
