// The production line: its working state, the NAS client and settings panel, and the screen.
export {
  defaultEsteiraState,
  esteiraSteps,
  loadEsteiraPrefs,
  loadEsteiraState,
  saveEsteiraPrefs,
  saveEsteiraState,
  clearEsteiraState,
  tenantKeyOf,
  type EsteiraFoto,
  type EsteiraMode,
  type EsteiraPrefs,
  type EsteiraState,
  type SynologyConfig,
} from "./state";
export { createSynoClient, type SynoClient } from "./syno";
export { useSynoClient } from "./useSyno";
export { SynologyPanel } from "./SynologyPanel";
