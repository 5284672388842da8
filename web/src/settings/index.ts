// The settings window: SettingsModal (the child window "settings", or an overlay in a browser).
export { SettingsModal, SettingsScreen, type SettingsModalProps } from "./SettingsModal";
export type { SettingsEnv, UploadTuning } from "./env";
