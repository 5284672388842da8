// The actions of the window buttons, on the calling window. Outside the desktop application they
// do nothing; a failed window call is ignored and the window stays as it is.

import { useMemo } from "react";
import { getCurrentWindow, invoke, isDesktopApp } from "../../platform";
import type { WindowActions } from "./deps";

// FIXME: the shell's window helpers (minimise, maximise, quit with its quit-requested flag) take
// these over once they exist; until then the buttons call the window and process plugins here.
function createWindowActions(): WindowActions {
  const guarded = (call: () => Promise<unknown>) => () => {
    if (isDesktopApp()) call().catch(() => {});
  };
  return {
    minimize: guarded(() => getCurrentWindow().minimize()),
    toggleMaximize: guarded(() => invoke("plugin:window|toggle_maximize")),
    quit: guarded(() => invoke("plugin:process|exit", { code: 0 }).catch(() => getCurrentWindow().close())),
  };
}

export function useWindowActions(): WindowActions {
  return useMemo(createWindowActions, []);
}
