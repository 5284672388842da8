// Studio screens over the in-process fake API, signed in as the demo user: the screen sees the
// same world, routes and request log that the e2e suites talk to.

import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { ServicesProvider } from "../shell/services";
import type { FakeSeed } from "../../../tests/fakes/api/inprocess.mjs";
import { createInProcessApi, type FakeTier, type InProcessApi } from "../testing/fakeApi";
import { createFakeDesktop } from "../testing/fakeHost";
import { windowServices } from "../testing/renderScreen";
import { ToastProvider } from "../ui";

const TIERS: FakeTier[] = ["tier1", "tier2", "tier3", "tier4"];

/** `noWindows`: child windows cannot open, so the screens show their overlays. */
export function renderStudio(ui: ReactElement, options: {
  seed?: FakeSeed;
  now?: number;
  noWindows?: boolean;
  /** Fills the world before the screen's first request; the empty seed gets the user "demo" first. */
  setup?: (api: InProcessApi) => void;
} = {}) {
  const seed = options.seed ?? "empty";
  const api = createInProcessApi({ seed, now: options.now });
  if (seed === "empty") api.add("users", { username: "demo", password: "demo1234" });
  options.setup?.(api);
  const session = api.signIn();
  const desktop = createFakeDesktop({ config: { apiTierBases: TIERS.map((t) => api.bases[t]), dashboard: api.bases.dashboard } });
  const services = windowServices(desktop, "main", { httpFetch: api.fetch });
  if (options.noWindows) {
    const no = async () => false;
    Object.assign(services.windows, { openProducaoDetalheWindow: no, openPrazosWindow: no, openAgendaDetalheWindow: no });
  }
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  const view = render(
    <ServicesProvider services={services}>
      <ToastProvider>{ui}</ToastProvider>
    </ServicesProvider>,
  );
  /** The requests to the API tiers with this method whose path ends with `suffix`. */
  const requests = (method: string, suffix: string) =>
    api.log().filter((r) => r.tier.startsWith("tier") && r.method === method && r.path.endsWith(suffix));
  return { ...view, api, services, desktop, requests };
}
