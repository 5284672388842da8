// The page's secrets (the remembered session, the NAS password): the secure store of the native
// half inside the desktop application; in a plain browser, the window's session storage with an
// in-memory map behind it for when that storage refuses a write.

import type { Core } from "../../platform";
import { secretFallbackKey } from "../../lib/storageKeys";

export type SecretStore = {
  /** The secret, or null when there is none. Rejects with the store's message. */
  secretGet(key: string): Promise<string | null>;
  secretSet(key: string, value: string): Promise<void>;
  /** A missing secret counts as deleted. */
  secretDelete(key: string): Promise<void>;
};

export function createSecretStore(deps: { platform: Pick<Core, "isDesktopApp" | "invoke">; session: Storage | undefined }): SecretStore {
  const { platform, session } = deps;
  if (platform.isDesktopApp) {
    return {
      secretGet: (key) => platform.invoke("secret_get", { key }),
      secretSet: async (key, value) => void (await platform.invoke("secret_set", { key, value })),
      secretDelete: async (key) => void (await platform.invoke("secret_delete", { key })),
    };
  }
  const memory = new Map<string, string>();
  const attempt = <T,>(fn: () => T): T | undefined => {
    try {
      return fn();
    } catch {
      return undefined;
    }
  };
  return {
    secretGet: async (key) => attempt(() => session?.getItem(secretFallbackKey(key))) ?? memory.get(key) ?? null,
    secretSet: async (key, value) => {
      memory.set(key, value);
      attempt(() => session?.setItem(secretFallbackKey(key), value));
    },
    secretDelete: async (key) => {
      memory.delete(key);
      attempt(() => session?.removeItem(secretFallbackKey(key)));
    },
  };
}
