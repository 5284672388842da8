// The desktop's file choosers. Outside the desktop application there is none: every dialog
// answers null, as if the user had cancelled.

import { pageCore, type Core } from "./core";
import type { FileDialogs, OpenDialogOptions, SaveDialogOptions } from "./nativeDeps";

export function createFileDialogs(core: Pick<Core, "isDesktopApp" | "invokePlugin">): FileDialogs {
  return {
    async openDialog(options) {
      if (!core.isDesktopApp) return null;
      return core.invokePlugin<string | string[] | null>("dialog", "open", { options: Object.freeze({ ...options }) });
    },
    async saveDialog(options) {
      if (!core.isDesktopApp) return null;
      return core.invokePlugin<string | null>("dialog", "save", { options: Object.freeze({ ...options }) });
    },
  };
}

// The page's own dialogs: a path, the list of paths when multiple is set, or null when cancelled.
export const openDialog = (options: OpenDialogOptions = {}) => createFileDialogs(pageCore()).openDialog(options);
export const saveDialog = (options: SaveDialogOptions = {}) => createFileDialogs(pageCore()).saveDialog(options);
