import { useMemo } from "react";
import { useServices } from "../shell/services";
import { createStudioApi, studioHostsFrom, type StudioApi } from "./api";

/** The studio client of this window, made once per services object. */
export function useStudioApi(): StudioApi {
  const { api, platform } = useServices();
  return useMemo(() => createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(platform.config) }), [api, platform]);
}
