// The preview-cache download: fetches a remote image through download_image and answers the asset
// URL of the cached file.

import type { NativeDeps } from "./nativeDeps";

export type DownloadProgress = { downloaded: number; total: number; speed: number };

export async function downloadImage(
  deps: Pick<NativeDeps, "invoke" | "channel" | "assetUrl">,
  url: string,
  onProgress: (progress: DownloadProgress) => void,
): Promise<string> {
  const channel = deps.channel<DownloadProgress>(onProgress);
  try {
    const { path } = await deps.invoke("download_image", { url, onProgress: channel });
    return deps.assetUrl(path);
  } finally {
    channel.close();
  }
}
