// The main frame of the signed-in window and the toasts of every window.
export { ToastProvider, useToast, type ToastApi } from "../../ui";
export { AppFrame } from "./AppFrame";
export { AppShell } from "./AppShell";
export { FrameDepsContext, type FrameDeps, type TierSource, type WindowActions } from "../../shell/frameDeps";
export { SECTION_SCREENS, type SectionScreenProps } from "./screens";
export { navEntries, SECTIONS, type SectionKey } from "./sections";
export { createFileDialogs, openDialog, saveDialog } from "../../platform";
export { displayName } from "../../shell/user";
export { useVideoModule } from "./useVideoModule";
export { WindowControls } from "../../shell/WindowControls";
