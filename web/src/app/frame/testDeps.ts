// Frame dependencies for tests: a signed-in user, a tier source the test can move, and recorded
// calls.

import type { FrameDeps } from "../../shell/frameDeps";

export function makeFrameDeps(overrides: Partial<FrameDeps> = {}) {
  let tier = 1;
  const tierListeners = new Set<(s: { tier: number }) => void>();
  const calls: string[] = [];
  const deps: FrameDeps = {
    user: { username: "ana", name: "Ana Souza", email: "ana@example.com", avatar_url: null },
    tenantName: "Estúdio Aurora",
    signOut: () => void calls.push("signOut"),
    getTenantModules: () => Promise.resolve({}),
    tiers: {
      getTierState: () => ({ tier }),
      subscribeTierState: (listener) => {
        tierListeners.add(listener);
        return () => void tierListeners.delete(listener);
      },
    },
    dashboardBase: "https://painel.example.com",
    checking: false,
    checkNow: (silent) => void calls.push(`checkNow:${silent}`),
    openSettingsWindow: () => {
      calls.push("openSettingsWindow");
      return Promise.resolve(true);
    },
    ...overrides,
  };
  const setTier = (n: number) => {
    tier = n;
    tierListeners.forEach((listener) => listener({ tier }));
  };
  return { deps, calls, setTier };
}
