// Screen tests of the studio: a window signed in as the demo user over the in-process fake API
// with the demo seed and a fixed clock, its toasts, and an optional upload summary.

import { render, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { createFakeDesktop, type FakeDesktop } from "../../testing/fakeHost";
import { createInProcessApi, type InProcessApi } from "../../testing/fakeApi";
import { windowServices } from "../../testing/renderScreen";
import { memoryStorage } from "../../testing/storage";
import { ServicesProvider, type Services } from "../../shell/services";
import { ToastProvider } from "../../ui";
import { UploadsContext, type UploadsValue } from "../../uploads";

/** A Wednesday, 10:00 in São Paulo. */
export const TEST_NOW = new Date("2026-03-18T13:00:00Z");

export type StudioWorld = { api: InProcessApi; desktop: FakeDesktop };

export function studioWorld(seed: "demo" | "empty" = "demo"): StudioWorld {
  const api = createInProcessApi({ seed, now: TEST_NOW });
  const desktop = createFakeDesktop({
    config: {
      apiTierBases: ["tier1", "tier2", "tier3", "tier4"].map((t) => api.bases[t as "tier1"]),
      webDomains: ["vamoli.test"],
      dashboard: api.bases.dashboard,
    },
  });
  return { api, desktop };
}

export type RenderedStudio = ReturnType<typeof within> & { services: Services; unmount: () => void; rerender: (ui: ReactElement) => void };

/** Renders `ui` in a signed-in window ("main" unless told) of the world. */
export function renderStudio(
  ui: ReactElement,
  { api, desktop }: StudioWorld,
  { label = "main", uploads }: { label?: string | undefined; uploads?: Partial<UploadsValue> } = {},
): RenderedStudio {
  const services = windowServices(desktop, label, { httpFetch: api.fetch, local: memoryStorage() });
  const session = api.signIn("demo");
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  const wrap = (node: ReactElement) => (
    <ServicesProvider services={services}>
      <ToastProvider>
        {uploads ? <UploadsContext.Provider value={uploads as UploadsValue}>{node}</UploadsContext.Provider> : node}
      </ToastProvider>
    </ServicesProvider>
  );
  const view = render(wrap(ui));
  return { ...within(document.body), services, unmount: view.unmount, rerender: (next: ReactElement) => view.rerender(wrap(next)) };
}

/** The requests the fake API got on this path (method and path only, query apart). */
export const requestsTo = (api: InProcessApi, method: string, path: string) =>
  api.log().filter((r) => r.method === method && r.path === path);
