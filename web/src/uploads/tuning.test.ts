import { describe, expect, it } from "vitest";
import { memoryStorage } from "../testing/storage";
import { getUploadConcurrency, ramTierIndex, recommendConcurrency, setManualConcurrency, type MachineHints } from "./tuning";

describe("the worker count", () => {
  it.each<[string, Record<string, string>, MachineHints, number]>([
    ["6 GB, automatic, nothing recommended", {}, { memoryGb: 6 }, 4],
    ["no memory figure", {}, {}, 4],
    ["32 GB on 3g", {}, { memoryGb: 32, effectiveType: "3g" }, 2],
    ["data saving", { vamoli_uploader_upload_recommended: "6" }, { saveData: true }, 1],
    ["a stored recommendation", { vamoli_uploader_upload_recommended: "6" }, { memoryGb: 2 }, 6],
    ["manual 0", { vamoli_uploader_upload_auto: "false", vamoli_uploader_upload_concurrency: "0" }, {}, 8],
    ["manual 12", { vamoli_uploader_upload_auto: "false", vamoli_uploader_upload_concurrency: "12" }, {}, 8],
    ["manual 3", { vamoli_uploader_upload_auto: "false", vamoli_uploader_upload_concurrency: "3" }, {}, 3],
  ])("%s", (_what, stored, hints, want) => {
    expect(getUploadConcurrency(memoryStorage(stored), hints)).toBe(want);
  });

  it("maps memory to its tier and clamps what it stores", () => {
    expect([undefined, 4, 4.5, 16, 64].map((gb) => [ramTierIndex(gb), recommendConcurrency(gb)])).toEqual([
      [-1, 4], [0, 2], [1, 4], [2, 6], [3, 8],
    ]);
    const storage = memoryStorage();
    setManualConcurrency(storage, 40);
    expect(storage.getItem("vamoli_uploader_upload_concurrency")).toBe("8");
  });
});
