// The speed test's page modules, bundled by run.mjs and run in the application's page.
export { httpFetch } from "../../web/src/platform/http";
export { runUploadSpeedTest } from "../../web/src/settings/speed/engine";
export { benchmarkImagePrep } from "../../web/src/settings/speed/benchmark";
export { prepareGalleryUpload } from "../../web/src/uploads/prepare";
