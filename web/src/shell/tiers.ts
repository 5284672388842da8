// The API tiers: four base URLs of the same REST API, tried in order. A window moves up a tier when
// its current one does not answer, comes back to the first after a minute, and keeps the other
// windows on the tier it moved to.

import type { DiagnosticInput } from "./diagnostics";

export const TIER_RETURN_MS = 60_000;
export const TIER_CHANGED_EVENT = "uploader:api-tier-changed";
export const TIER_FORCE_PRIMARY_EVENT = "uploader:api-tier-force-primary";

export type TierState = { tier: number; index: number; base: string; desde: number };

export type TierEventRecord = { payload: unknown; source: string };
export type TierEvents = {
  emit(event: string, payload: unknown): Promise<void>;
  listen(event: string, handler: (record: TierEventRecord) => void): Promise<() => void>;
  /** This window's label, to skip the echo of its own events. */
  label: string;
};

export type TierDeps = {
  bases: readonly string[];
  log: (entry: DiagnosticInput) => void;
  /** Absent in a plain browser: there are no other windows to keep in step. */
  events?: TierEvents;
};

/** 1 to 4 for a tier base (a trailing slash is ignored), 0 for anything else. */
export function tierNumberOf(bases: readonly string[], url: string): number {
  const wanted = url.replace(/\/+$/, "");
  return wanted ? bases.indexOf(wanted) + 1 : 0;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Replaces every tier base, and every tier host written without its scheme, by "tier {n}". */
export function maskTierHosts(bases: readonly string[], text: string): string {
  const names: [string, number][] = [];
  bases.forEach((base, i) => {
    if (!base) return;
    names.push([base, i + 1]);
    const host = base.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "");
    if (host !== base) names.push([host, i + 1]);
  });
  // Longest first, so a base is replaced whole before its bare host could match inside it, and a
  // host that prefixes another ("api.x" and "api.x.y") does not eat part of the longer one.
  names.sort((a, b) => b[0].length - a[0].length);
  if (!names.length) return text;
  const byName = new Map(names);
  const pattern = new RegExp(names.map(([name]) => escapeRegExp(name)).join("|"), "g");
  return text.replace(pattern, (found) => `tier ${byName.get(found)}`);
}

export type TierStore = ReturnType<typeof createTierStore>;

export function createTierStore(deps: TierDeps) {
  const { bases, log, events } = deps;
  let state: TierState = { tier: 1, index: 0, base: bases[0] ?? "", desde: Date.now() };
  // When the window last moved off tier 1; 0 while on tier 1.
  let leftPrimaryAt = 0;
  const listeners = new Set<(state: TierState) => void>();

  const switchTier = (index: number, silent: boolean) => {
    if (index === state.index) {
      if (index === 0) leftPrimaryAt = 0;
      return;
    }
    const old = state;
    const now = Date.now();
    leftPrimaryAt = index === 0 ? 0 : now;
    state = { tier: index + 1, index, base: bases[index] ?? "", desde: now };
    if (!silent) {
      events?.emit(TIER_CHANGED_EVENT, { tier: state.tier, base: state.base }).catch(() => {});
      if (index > old.index) {
        log({
          tipo: "tier-queda",
          severidade: "aviso",
          base: state.base,
          mensagem: `Tier ${old.tier} indisponível, passou para o tier ${state.tier}.`,
        });
      } else {
        log({
          tipo: "tier-volta",
          severidade: "ok",
          base: state.base,
          mensagem: `Tier ${state.tier} respondeu de novo, o app voltou para ele.`,
        });
      }
    }
    for (const listener of [...listeners]) listener(state);
  };

  const withTierFailover = async <T>(
    attempt: (base: string) => Promise<T>,
    retryable: (error: unknown) => boolean,
  ): Promise<T> => {
    if (state.index !== 0 && leftPrimaryAt !== 0 && Date.now() - leftPrimaryAt > TIER_RETURN_MS) {
      switchTier(0, false);
    }
    const last = bases.length - 1;
    for (let index = state.index; ; index++) {
      try {
        const result = await attempt(bases[index] ?? "");
        // The window follows the tier that answered, even one below the current tier: a call that
        // started before another call failed over and then succeeded shows that tier works again.
        switchTier(index, false);
        return result;
      } catch (error) {
        if (index >= last || !retryable(error)) throw error;
        switchTier(index + 1, false);
      }
    }
  };

  const connectEvents = async (): Promise<() => void> => {
    if (!events) return () => {};
    const fromOthers = (handler: (payload: unknown) => void) => (record: TierEventRecord) => {
      if (record.source !== events.label) handler(record.payload);
    };
    const unlisten = await Promise.all([
      events.listen(
        TIER_CHANGED_EVENT,
        fromOthers((payload) => {
          const tier = (payload as { tier?: unknown } | null)?.tier;
          if (typeof tier === "number" && Number.isInteger(tier) && tier >= 1 && tier <= bases.length) {
            switchTier(tier - 1, true);
          }
        }),
      ),
      events.listen(
        TIER_FORCE_PRIMARY_EVENT,
        fromOthers(() => switchTier(0, true)),
      ),
    ]);
    return () => unlisten.forEach((stop) => stop());
  };

  return {
    getTierState: () => state,
    subscribeTierState(listener: (state: TierState) => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    returnToPrimaryTier: () => switchTier(0, false),
    switchTier,
    withTierFailover,
    /** Follows the other windows' tier moves; resolves to the function that stops it. */
    connectEvents,
    tierNumberOf: (url: string) => tierNumberOf(bases, url),
    maskTierHosts: (text: string) => maskTierHosts(bases, text),
  };
}
