// The page's preview-cache download: fetches a remote image through download_image and answers
// the asset URL of the cached file.

export type DownloadProgress = { downloaded: number; total: number; speed: number };

export interface DownloadImageBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  channel<T>(onMessage: (message: T) => void): unknown;
  // The asset-scheme URL of a local path.
  convertFileSrc(path: string): string;
}

export function createDownloadImage(bridge: DownloadImageBridge) {
  return async function downloadImage(url: string, onProgress: (p: DownloadProgress) => void): Promise<string> {
    const channel = bridge.channel<DownloadProgress>(onProgress);
    const result = (await bridge.invoke("download_image", { url, onProgress: channel })) as { path: string };
    return bridge.convertFileSrc(result.path);
  };
}
