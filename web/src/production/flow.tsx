// What the production line's steps share: the working state and its updater, the window's
// services bound for the flows (studio API, NAS, matching, sources), and the preview pipeline of
// the screen.

import { createContext, useContext } from "react";
import { createEditWorker, renderEditJob } from "../imaging";
import { downloadImage } from "../platform/downloadImage";
import type { Services } from "../shell/services";
import { createStudioApi, studioHostsFrom, type StudioApi } from "../studio";
import { STEM_SEARCH_GIVE_UP_MS, type MatchDeps } from "./matching";
import type { PreviewPipeline } from "./previewPipeline";
import { createRenderPool, type RenderPool } from "./renderPool";
import type { SourceDeps } from "./sources";
import type { EsteiraState } from "./state";
import type { SynoClient } from "./syno";

export type EsteiraFlow = {
  state: EsteiraState;
  update(change: (s: EsteiraState) => EsteiraState): void;
  tenant: string;
  pipeline: PreviewPipeline;
  studio: StudioApi;
  syno: SynoClient;
  matchDeps(): MatchDeps;
  sourceDeps: SourceDeps;
  /** Starts a new flow (after a finished one). */
  restart(): void;
};

export const EsteiraFlowContext = createContext<EsteiraFlow | null>(null);

export function useEsteiraFlow(): EsteiraFlow {
  const flow = useContext(EsteiraFlowContext);
  if (!flow) throw new Error("useEsteiraFlow outside EsteiraView");
  return flow;
}

// The rendering workers are the page's: one pool per window.
const pools = new WeakMap<Services, RenderPool>();

export function renderPoolOf(services: Services): RenderPool {
  let pool = pools.get(services);
  if (!pool) {
    const canUseWorkers = typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined";
    pool = createRenderPool({ createWorker: canUseWorkers ? createEditWorker : null, renderOnPage: (job) => renderEditJob(job) });
    pools.set(services, pool);
  }
  return pool;
}

export function flowServices(services: Services, syno: SynoClient) {
  const { platform } = services;
  const studio = createStudioApi({ apiRequest: services.api.apiRequest, ...studioHostsFrom(platform.config) });
  const matchDeps = (): MatchDeps => ({
    isDesktopApp: platform.isDesktopApp,
    // One search id for the window's originals: a rescan replaces the walk still under way, and
    // the walk gives up by itself when the page does.
    findImagesByStems: async (dirs, stems, maxDepth) =>
      (await platform.invoke("find_images_by_stems", {
        dirs, stems, maxDepth, searchId: `esteira-${services.windowLabel}`, timeoutMs: STEM_SEARCH_GIVE_UP_MS,
      })) as Awaited<ReturnType<MatchDeps["findImagesByStems"]>>,
    synoFindByStems: syno.isSynoConnected()
      ? async (stems) => (await syno.synoFindByStems(stems)) as Awaited<ReturnType<MatchDeps["findImagesByStems"]>>
      : null,
  });
  const readAsset = async (path: string) => {
    const response = await fetch(platform.assetUrl(path));
    if (!response.ok) throw new Error(`Falha ao ler o arquivo (${response.status})`);
    return response.blob();
  };
  const sourceDeps: SourceDeps = {
    readImageDataUrl: (path) => platform.invoke("read_image_data_url", { path }),
    readLocalFile: async (path) => {
      await platform.invoke("authorize_asset_paths", { paths: [path] });
      return readAsset(path);
    },
    readRawDevelopment: async (path) => readAsset(await platform.invoke("develop_raw_to_cache", { path })),
    synoFetchOriginal: (path) => syno.synoFetchOriginal(path),
    downloadImage: (url) => downloadImage(platform, url, () => {}),
    fetchBlob: async (url) => {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`Falha ao ler o arquivo (${response.status})`);
      return response.blob();
    },
  };
  return { studio, matchDeps, sourceDeps };
}
