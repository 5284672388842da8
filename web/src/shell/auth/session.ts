// Where the session lives and how it moves between its stores: the secure store item
// "session.current" when the user stays connected, the window's session storage otherwise, and the
// older local storage copy, which is only read, moved and removed. No React, no bridge: the
// stores come in as parameters.

import { SESSION_KEY } from "../../lib/storageKeys";
import type { SecretStore } from "./secrets";
import type { LoginData, Session } from "./types";

/** The secure store key of the remembered session. */
export const SESSION_SECRET = "session.current";

/**
 * The store a session was read from or written to, so that a refresh goes back there and nowhere
 * else; "memory" when no store could keep it.
 */
export type SessionSource = "secure" | "session" | "memory";

export type SessionStores = {
  secrets: SecretStore;
  local: Storage | undefined;
  session: Storage | undefined;
};

export type LoadedSession = { session: Session; source: SessionSource } | null;

const read = (storage: Storage | undefined): string | null => {
  try {
    return storage?.getItem(SESSION_KEY) ?? null;
  } catch {
    return null;
  }
};

/** Writes, and says whether the storage took it. */
const write = (storage: Storage | undefined, text: string): boolean => {
  try {
    if (!storage) return false;
    storage.setItem(SESSION_KEY, text);
    return true;
  } catch {
    return false;
  }
};

const remove = (storage: Storage | undefined) => {
  try {
    storage?.removeItem(SESSION_KEY);
  } catch {
    // Storage that cannot be reached holds nothing of ours either.
  }
};

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The session of a stored text; null for anything the application could not use. */
export function parseSession(text: string): Session | null {
  try {
    const value: unknown = JSON.parse(text);
    if (!isRecord(value) || typeof value.token !== "string" || !value.token) return null;
    if (!isRecord(value.user) || !isRecord(value.tenant)) return null;
    return value as Session;
  } catch {
    return null;
  }
}

/** The session of a login answer's data; null when it carries no access token. */
export function sessionFromLogin(data: LoginData | null | undefined): Session | null {
  if (!data || typeof data.access_token !== "string" || !data.access_token) return null;
  return {
    token: data.access_token,
    user: (isRecord(data.user) ? data.user : {}) as Session["user"],
    tenant: (isRecord(data.tenant) ? data.tenant : {}) as Session["tenant"],
  };
}

/**
 * Reads the stored session: session storage first, then the secure store (whose failure reads as
 * nothing), then the older local storage copy, which moves into the secure store.
 */
export async function loadSession(stores: SessionStores): Promise<LoadedSession> {
  const inSession = read(stores.session);
  const inLocal = read(stores.local);
  let inSecure: string | null = null;
  try {
    inSecure = await stores.secrets.secretGet(SESSION_SECRET);
  } catch {
    inSecure = null;
  }

  const text = inSession ?? inSecure ?? inLocal;
  if (text === null) return null;
  const session = parseSession(text);
  if (!session) return null;

  let source: SessionSource = inSession !== null ? "session" : "secure";
  if (inLocal !== null) {
    if (inSession === null && inSecure === null) {
      try {
        await stores.secrets.secretSet(SESSION_SECRET, inLocal);
      } catch {
        source = write(stores.session, inLocal) ? "session" : "memory";
      }
    }
    // The token must not stay in clear in local storage, whether or not the move worked.
    remove(stores.local);
  }
  return { session, source };
}

/**
 * Stores a new session: remembered, in the secure store (session storage when that fails);
 * otherwise in session storage, after the remembered one is deleted (a failure of that deletion
 * fails the whole operation, so no older session stays behind unseen). The local copy goes.
 */
export async function storeSession(stores: SessionStores, session: Session, remember: boolean): Promise<SessionSource> {
  const text = JSON.stringify(session);
  let source: SessionSource;
  if (remember) {
    try {
      await stores.secrets.secretSet(SESSION_SECRET, text);
      remove(stores.session);
      source = "secure";
    } catch {
      source = writeOrThrow(stores.session, text);
    }
  } else {
    await stores.secrets.secretDelete(SESSION_SECRET);
    source = writeOrThrow(stores.session, text);
  }
  remove(stores.local);
  return source;
}

function writeOrThrow(storage: Storage | undefined, text: string): SessionSource {
  if (!storage) return "memory";
  storage.setItem(SESSION_KEY, text);
  return "session";
}

/** Writes a refreshed session back to the store it came from, and only there; failures ignored. */
export async function writeBack(stores: SessionStores, session: Session, source: SessionSource): Promise<void> {
  const text = JSON.stringify(session);
  if (source === "secure") await stores.secrets.secretSet(SESSION_SECRET, text).catch(() => {});
  else if (source === "session") write(stores.session, text);
}

/** Removes this window's copies in the page storages (the secure store is the caller's). */
export function clearStoredCopies(stores: Pick<SessionStores, "local" | "session">): void {
  remove(stores.local);
  remove(stores.session);
}
