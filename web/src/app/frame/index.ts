// The main frame of the signed-in window: the top bar, the sections and their screens.
export { AppFrame } from "./AppFrame";
export { AppShell } from "./AppShell";
export { SECTION_SCREENS, type SectionScreenProps } from "./screens";
export { navEntries, SECTIONS, type SectionKey } from "./sections";
export { useVideoModule } from "./useVideoModule";
