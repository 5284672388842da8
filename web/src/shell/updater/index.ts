// The update prompt: UpdaterProvider (the check, the modal) and useUpdater.
export { UpdaterProvider, useUpdater } from "./UpdaterProvider";
export type { UpdateInfo, UpdatePhase, UpdateProgress, UpdaterState } from "./store";
