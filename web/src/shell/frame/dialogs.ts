// The native file dialogs. The screens call them only inside the desktop application
// (isDesktopApp) and fall back to the page's own file inputs elsewhere.

import {
  invokePlugin as pageInvokePlugin,
  type FileDialogs,
  type InvokePlugin,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from "../../platform";

// The options are frozen (a copy: the caller's object stays its own) so that nothing changes them
// while the dialog is open.
export function createFileDialogs(invokePlugin: InvokePlugin): FileDialogs {
  return {
    openDialog: (options: OpenDialogOptions) =>
      invokePlugin<string | string[] | null>("dialog", "open", { options: Object.freeze({ ...options }) }),
    saveDialog: (options: SaveDialogOptions) =>
      invokePlugin<string | null>("dialog", "save", { options: Object.freeze({ ...options }) }),
  };
}

/** A path, a list of paths (multiple), or null when cancelled. */
export const openDialog = (options: OpenDialogOptions = {}) => createFileDialogs(pageInvokePlugin).openDialog(options);

/** The chosen path, or null when cancelled. */
export const saveDialog = (options: SaveDialogOptions = {}) => createFileDialogs(pageInvokePlugin).saveDialog(options);
