// What the studio screens take from their window: the studio API client, the clipboard, and the
// upload queue's summary. Each is built from the window's services, so two windows in one test
// never share one.

import { useContext, useMemo } from "react";
import { createFileDialogs, createNativeDownload } from "../../platform";
import { useServices } from "../../shell/services";
import { UploadsContext, type LastUploaded } from "../../uploads";
import { createStudioApi, studioHostsFrom, type StudioApi } from "../api";

export function useStudioApi(): StudioApi {
  const { api, config } = useServices();
  return useMemo(() => createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(config) }), [api, config]);
}

/** Writes a text to the clipboard (the page's clipboard, else a hidden text area and the copy command). */
export function useCopyText(): (text: string) => Promise<void> {
  const { platform } = useServices();
  return useMemo(() => {
    const download = createNativeDownload({
      invoke: platform.invoke,
      channel: platform.channel,
      saveDialog: createFileDialogs(platform).saveDialog,
      clipboard: typeof navigator !== "undefined" ? (navigator.clipboard ?? null) : null,
    });
    return (text: string) => download.copyText(text);
  }, [platform]);
}

export type UploadSummary = {
  activeCount(kind: "selecao" | "entrega", id: number): number;
  lastUploaded: LastUploaded | null;
};

const NO_UPLOADS: UploadSummary = { activeCount: () => 0, lastUploaded: null };

/**
 * The upload queue's counts and last finished target. A window without an upload provider (a
 * plain browser, or a window that never uploads) has nothing in flight.
 */
export function useUploadSummary(): UploadSummary {
  const value = useContext(UploadsContext);
  return value ?? NO_UPLOADS;
}
