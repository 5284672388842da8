// A window of the video screens over the fake desktop and the in-process fake API (demo seed),
// signed in as the demo user: the way these screens meet the world in tests.

import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { createFakeDesktop } from "../testing/fakeHost";
import { createInProcessApi, type FakeTier } from "../testing/fakeApi";
import { windowServices } from "../testing/renderScreen";
import { ServicesProvider } from "../shell/services";
import { ToastProvider } from "../ui";

export function videoRig(options: { desktop?: boolean } = {}) {
  const api = createInProcessApi({ now: Date.parse("2026-03-10T12:00:00Z") });
  const tiers: FakeTier[] = ["tier1", "tier2", "tier3", "tier4"];
  const desktop = createFakeDesktop({
    config: { apiTierBases: tiers.map((t) => api.bases[t]), streamingApi: api.bases.streaming, dashboard: api.bases.dashboard },
  });
  desktop.handle("log_line", () => null);
  const services = windowServices(desktop, options.desktop === false ? undefined : "main", { httpFetch: api.fetch });
  const session = api.signIn("demo");
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  const wrap = (ui: ReactElement) => (
    <ServicesProvider services={services}>
      <ToastProvider>{ui}</ToastProvider>
    </ServicesProvider>
  );
  const mount = (ui: ReactElement) => {
    const view = render(wrap(ui));
    return { ...view, rerender: (next: ReactElement) => view.rerender(wrap(next)) };
  };
  /** The requests to the fake, as "METHOD /path" texts, optionally only those under a prefix. */
  const requests = (prefix = "", tier?: FakeTier) =>
    api.log(tier).map((r) => `${r.method} ${r.path}`).filter((r) => r.split(" ")[1]!.startsWith(prefix));
  return { api, desktop, services, mount, requests };
}
