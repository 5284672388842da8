import { useEffect, useState } from "react";
import type { TenantModulesLoader } from "../../shell/frameDeps";

export type { TenantModulesLoader };

/**
 * Whether the tenant has the video product: false at first and on any failure; asks once at
 * mount. load must be a stable function (the shared tenant-modules query).
 */
export function useVideoModule(load: TenantModulesLoader): boolean {
  const [hasVideo, setHasVideo] = useState(false);
  useEffect(() => {
    let live = true;
    load().then(
      (modules) => {
        if (live && modules?.possui_graduella_tv === true) setHasVideo(true);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [load]);
  return hasVideo;
}
