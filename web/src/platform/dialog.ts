// The desktop's file choosers. Outside the desktop application there is none: every dialog
// answers null, as if the user had cancelled.

import { invoke, isDesktopApp } from "./core";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

// A path, the list of paths when multiple is set, or null when the user cancelled.
export function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openDialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function openDialog(options?: OpenDialogOptions): Promise<string | string[] | null>;
export async function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  if (!isDesktopApp()) return null;
  return invoke<string | string[] | null>("plugin:dialog|open", { options: Object.freeze({ ...options }) });
}

// The chosen path, or null when the user cancelled.
export async function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  if (!isDesktopApp()) return null;
  return invoke<string | null>("plugin:dialog|save", { options: Object.freeze({ ...options }) });
}
