// The invitation API and layout store of a window, built once per window's services.

import { useServices, type Services } from "../../shell/services";
import { studioHostsFrom } from "../../studio";
import { createConviteApi, type ConviteApi } from "./api";
import { createArteStore } from "./artStore";
import { createLayoutStore, type LayoutStore } from "./layoutStore";

export type ConviteServices = { api: ConviteApi; layouts: LayoutStore };

const built = new WeakMap<Services, ConviteServices>();

export function conviteServicesOf(services: Services): ConviteServices {
  let found = built.get(services);
  if (!found) {
    const api = createConviteApi({ apiRequest: services.api.apiRequest, apiHost: studioHostsFrom(services.platform.config).apiHost });
    const artes = typeof indexedDB !== "undefined" ? createArteStore() : null;
    found = { api, layouts: createLayoutStore({ storage: services.storage.local, api, artes }) };
    built.set(services, found);
  }
  return found;
}

export const useConviteServices = (): ConviteServices => conviteServicesOf(useServices());
