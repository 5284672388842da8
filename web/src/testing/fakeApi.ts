// The in-process fake business API (tests/fakes/api) under a real request layer, for tests of
// screens and API modules: the same world, routes, faults and request log that the loopback fake
// serves to the e2e suites, reached without sockets.

import { createInProcessApi, type FakeSeed, type FakeTier, type InProcessApi } from "../../../tests/fakes/api/inprocess.mjs";
import { createRequestLayer, type DiagnosticInput } from "../shell";

export { createInProcessApi };
export type { FakeCollection, FakeFault, FakeRecord, FakeTier, InProcessApi, LoggedRequest } from "../../../tests/fakes/api/inprocess.mjs";

const API_TIERS: FakeTier[] = ["tier1", "tier2", "tier3", "tier4"];

export type FakeApiOptions = { seed?: FakeSeed; now?: Date | number };

/**
 * A fake API (the demo seed unless told otherwise) and a request layer on its four tiers.
 * signIn() gives the layer a session of a seeded user, as a login would.
 */
export function fakeApiLayer(options: FakeApiOptions = {}) {
  const api: InProcessApi = createInProcessApi(options);
  const diagnostics: DiagnosticInput[] = [];
  const layer = createRequestLayer({
    bases: API_TIERS.map((t) => api.bases[t]),
    httpFetch: api.fetch,
    log: (entry) => void diagnostics.push(entry),
    console: { error: () => {} },
  });
  return {
    api,
    layer,
    /** What the layer wrote to the diagnostics log. */
    diagnostics,
    signIn(user = "demo") {
      const session = api.signIn(user);
      layer.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
      return session;
    },
  };
}
