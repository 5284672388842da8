// The page's side of the native video commands (tools, probe, packaging, upload, clean-up) and the
// diagnostic line writer. Each wrapper is one command call; progress channels live exactly as long
// as their command and are closed after its answer, so no late record reaches a finished caller.

import type { Core } from "../platform";
import type { PackageProgress, PackageRecipe, PackageResult, ProbeInfo, ToolsInstallProgress, ToolsStatus, UploadProgress } from "./types";

export type VideoNativeDeps = Pick<Core, "isDesktopApp" | "invoke" | "channel"> & { console?: Pick<Console, "info"> };

/** What getMediaTools answers outside the application or when the status cannot be read. */
export const TOOLS_PLACEHOLDER: ToolsStatus = Object.freeze({
  ffmpeg: null,
  ffprobe: null,
  managed: false,
  managedVersion: null,
  versionLabel: null,
  platform: "web",
});

function messageText(message: unknown): string {
  if (typeof message === "string") return message;
  try {
    const json = JSON.stringify(message, null, 2);
    if (json !== undefined) return json;
  } catch {
    // Cycles and BigInts cannot be serialised: the plain text form below still says something.
  }
  return String(message);
}

// Commands reject with their message as a bare string; an Error carrying it lets every caller read
// `.message` and show the native text unchanged.
const asError = (error: unknown) => (typeof error === "string" ? new Error(error) : error);

export function createVideoNative(deps: VideoNativeDeps) {
  const out = deps.console ?? console;
  const invoke: Core["invoke"] = (cmd, args) => deps.invoke(cmd, args).catch((error: unknown) => Promise.reject(asError(error)));

  async function withChannel<T, R>(onRecord: (record: T) => void, run: (channel: ReturnType<Core["channel"]>) => Promise<R>) {
    const channel = deps.channel<T>(onRecord);
    try {
      return await run(channel as ReturnType<Core["channel"]>);
    } finally {
      channel.close();
    }
  }

  return {
    async getMediaTools(): Promise<ToolsStatus> {
      if (!deps.isDesktopApp) return { ...TOOLS_PLACEHOLDER };
      try {
        return await invoke("gtv_media_tools", {});
      } catch {
        return { ...TOOLS_PLACEHOLDER };
      }
    },
    installMediaTools: (onProgress: (progress: ToolsInstallProgress) => void) =>
      withChannel(onProgress, (onProgressChannel) => invoke("gtv_tools_install", { onProgress: onProgressChannel })),
    removeMediaTools: () => invoke("gtv_tools_remove", {}),
    getFileSize: (path: string) => invoke("gtv_file_size", { path }),
    probeVideo: (path: string): Promise<ProbeInfo> => invoke("gtv_probe", { path }),
    packageVideo: (sourcePath: string, videoId: string, recipe: PackageRecipe, onProgress: (progress: PackageProgress) => void): Promise<PackageResult> =>
      withChannel(onProgress, (channel) => invoke("gtv_package", { sourcePath, videoId, recipe, onProgress: channel })),
    putPackageFile: (
      url: string,
      path: string,
      contentType: string,
      extraHeaders: Record<string, string> | null | undefined,
      onProgress: (sent: number, total: number) => void,
    ): Promise<null> =>
      withChannel<UploadProgress, null>(
        (p) => onProgress(p.sent, p.total),
        (channel) => invoke("gtv_put_file", { url, path, contentType, extraHeaders: extraHeaders ?? null, onProgress: channel }),
      ),
    async cleanupPackage(dir: string): Promise<void> {
      try {
        await invoke("gtv_cleanup_package", { dir });
      } catch {
        // A folder that cannot be removed only costs disk space; the publication itself stands.
      }
    },
    /** The scope in brackets and the message to the console; in the application also to its log. */
    logLine(scope: string, message: unknown): void {
      out.info(`[${scope}]`, message);
      if (!deps.isDesktopApp) return;
      try {
        deps.invoke("log_line", { escopo: scope, mensagem: messageText(message) }).catch(() => {});
      } catch {
        // The log is a diagnostic aid: losing a line must not break the caller.
      }
    },
  };
}

export type VideoNative = ReturnType<typeof createVideoNative>;
