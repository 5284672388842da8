// The one shape that the page's native helpers (downloads, the preview cache, print files) take:
// the window's commands, channels and asset URLs, and the two file dialogs. A window passes its
// platform and dialogs; tests pass a recording fake.

import type { Core } from "./core";

export type DialogFilter = { name: string; extensions: string[] };
export type OpenDialogOptions = {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
};
export type SaveDialogOptions = { title?: string; defaultPath?: string; filters?: DialogFilter[] };

export type FileDialogs = {
  /** The chosen path (or paths), or null when the user cancelled. */
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** The chosen path, or null when the user cancelled. */
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
};

export type NativeDeps = Pick<Core, "isDesktopApp" | "invoke" | "channel" | "assetUrl"> & FileDialogs;
