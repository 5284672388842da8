// The tenant's modules, asked once per window and shared as one promise. A failed fetch answers an
// empty object and is forgotten, so the next caller asks again; signing in or out forgets it too.

import type { TenantModules } from "./types";

export type TenantModulesCache = { get(): Promise<TenantModules>; forget(): void };

export function createTenantModules(load: () => Promise<TenantModules>): TenantModulesCache {
  let shared: Promise<TenantModules> | null = null;
  return {
    get() {
      if (shared) return shared;
      const mine: Promise<TenantModules> = load().catch(() => {
        // Only this fetch is forgotten: one started after a sign-in or sign-out stays.
        if (shared === mine) shared = null;
        return {};
      });
      shared = mine;
      return mine;
    },
    forget() {
      shared = null;
    },
  };
}
