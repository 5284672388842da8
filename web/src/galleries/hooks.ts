// What every gallery screen takes from its window: the API clients over the window's request
// layer, and the upload provider when the window has one.

import { useContext, useMemo } from "react";
import { createFileDialogs, createNativeDownload } from "../platform";
import { isAbortError } from "../shell";
import { useServices } from "../shell/services";
import { createUploadApi, UploadsContext, type UploadsValue } from "../uploads";
import { createGalleryApi } from "./api";

export function useGalleryApi() {
  const { api } = useServices();
  return useMemo(() => ({ ...createGalleryApi(api), ...createUploadApi(api) }), [api]);
}

export type GalleryClient = ReturnType<typeof useGalleryApi>;

/** The window's uploads; null in a window without an upload provider. */
export function useUploadsOptional(): UploadsValue | null {
  return useContext(UploadsContext);
}

/** The message of a failure, or the fixed text of the action. */
export function errorText(error: unknown, fallback: string): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message.trim() ? message : fallback;
}


/** A request given up because a newer one replaced it or the screen went away. */
export const isAbort = (error: unknown) =>
  isAbortError(error) || (error as { name?: unknown } | null)?.name === "AbortError";

/** Save dialogs in front of the native downloads, for this window. */
export function useNativeDownload() {
  const { platform } = useServices();
  return useMemo(() => createNativeDownload({ invoke: platform.invoke, channel: platform.channel, ...createFileDialogs(platform) }), [platform]);
}
