// The board and schedule tests: a window over an empty fake world that the test fills, with a
// request filter by path suffix, and optionally no child windows (the screens use their overlays).

import type { ReactElement } from "react";
import type { InProcessApi } from "../../testing/fakeApi";
import { renderStudio, studioWorld } from "../shared/testkit";

export function renderFilled(ui: ReactElement, fill: (api: InProcessApi) => void, { noWindows = false } = {}) {
  const world = studioWorld("empty");
  world.api.add("users", { username: "demo", password: "demo1234" });
  fill(world.api);
  const view = renderStudio(ui, world);
  if (noWindows) {
    const no = async () => false;
    Object.assign(view.services.windows, { openProducaoDetalheWindow: no, openPrazosWindow: no, openAgendaDetalheWindow: no });
  }
  /** The requests to the API tiers with this method whose path ends with `suffix`. */
  const requests = (method: string, suffix: string) =>
    world.api.log().filter((r) => r.tier.startsWith("tier") && r.method === method && r.path.endsWith(suffix));
  return { api: world.api, desktop: world.desktop, services: view.services, requests };
}
