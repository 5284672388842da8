// The upload queue's own store and the page's sql plugin, bundled by bench/upload/queue-app.mjs and
// run in the application's page, so every query crosses the bridge and the native plugin.
export { pageCore } from "../../web/src/platform/core";
export { loadDatabase } from "../../web/src/platform/sql";
export { SqliteQueueStore } from "../../web/src/uploads/queueStore";
export { BENCH_SCOPE, benchRows, bringToMidRun } from "../../web/src/uploads/queueBenchRows";
