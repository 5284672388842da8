// The production line's rendering machinery, bundled by run.mjs and run in the application's page:
// the same pool, pipeline, source loader and presets the screens use.
export { createRenderPool } from "../../web/src/production/renderPool";
export { createPreviewPipeline } from "../../web/src/production/previewPipeline";
export { loadFotoSource } from "../../web/src/production/sources";
export { BUILTIN_PRESETS } from "../../web/src/production/presets";
export { renderEditJob } from "../../web/src/imaging/engine/editWorker";
export { dataUrlToBlob } from "../../web/src/imaging/localImages";
