// The video clients of one window, built from its services: the catalogue and streaming calls on
// the window's request layer and configured streaming address, and the native wrappers on its
// platform.

import type { Services } from "../shell/services";
import { createVideoApi } from "./api";
import { createVideoNative } from "./native";

export function createVideoClients(services: Pick<Services, "api" | "config" | "platform">) {
  return {
    api: createVideoApi({ layer: services.api, streamingBase: services.config.streamingApi }),
    native: createVideoNative(services.platform),
  };
}

export type VideoClients = ReturnType<typeof createVideoClients>;
