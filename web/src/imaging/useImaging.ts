// The image tools' native helpers for one window, built once from its services: the dialogs, the
// local-image operations, the print-folder operations and the storage they keep their keys in.

import { useMemo } from "react";
import { createFileDialogs, type NativeDeps } from "../platform";
import { useServices, type Services } from "../shell/services";
import { createLocalImages } from "./localImages";
import { createPrintFolder } from "./printFolder";

// A window whose storage was refused still works; it just keeps nothing.
const noStorage: Storage = {
  length: 0,
  clear: () => {},
  getItem: () => null,
  key: () => null,
  removeItem: () => {},
  setItem: () => {},
};

export function imagingOf(services: Services) {
  const { platform } = services;
  const native: NativeDeps = {
    isDesktopApp: platform.isDesktopApp,
    invoke: platform.invoke,
    channel: platform.channel,
    assetUrl: platform.assetUrl,
    ...createFileDialogs(platform),
  };
  const storage = services.storage.local ?? noStorage;
  const readClipboard =
    typeof navigator !== "undefined" && navigator.clipboard && typeof navigator.clipboard.read === "function"
      ? () => navigator.clipboard.read()
      : undefined;
  return {
    native,
    storage,
    api: services.api,
    localImages: createLocalImages({ ...native, ...(readClipboard ? { readClipboard } : {}) }),
    printFolder: createPrintFolder({ ...native, storage }),
  };
}

export type Imaging = ReturnType<typeof imagingOf>;

export function useImaging(): Imaging {
  const services = useServices();
  return useMemo(() => imagingOf(services), [services]);
}
