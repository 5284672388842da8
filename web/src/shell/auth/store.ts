// The session of one window: a small store that AuthProvider creates once, with the sign-in
// operations. Sign-out comes in three kinds: the user's own (it tells every other window through
// uploader:signout), a 401 (this window only) and another window's (this window only, and nothing
// is broadcast again, so windows never answer each other in a loop).

import type { RequestLayer } from "../api";
import { ApiError } from "../http";
import { createAuthApi, type AuthApi } from "./api";
import type { SecretStore } from "./secrets";
import {
  clearStoredCopies,
  loadSession,
  SESSION_SECRET,
  sessionFromLogin,
  storeSession,
  writeBack,
  type SessionSource,
} from "./session";
import { createTenantModules } from "./tenantModules";
import { AUTH_TEXTS } from "./texts";
import type { LoginData, Session, SignInResult, TenantModules } from "./types";

export type AuthState = { session: Session | null; loading: boolean };

export type AuthStoreDeps = {
  api: Pick<RequestLayer, "apiRequest" | "setApiAuth">;
  secrets: SecretStore;
  local: Storage | undefined;
  session: Storage | undefined;
  /** Tells the other windows of a sign-out by the user. */
  broadcastSignOut(): void;
  /** Shows why the remembered session could not be removed. */
  reportError(message: string): void;
};

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === "string" ? error : String(error);

export function createAuthStore(deps: AuthStoreDeps) {
  const authApi: AuthApi = createAuthApi(deps.api);
  const stores = { secrets: deps.secrets, local: deps.local, session: deps.session };
  const modules = createTenantModules(authApi.getTenantModules);
  const listeners = new Set<() => void>();
  let state: AuthState = { session: null, loading: true };
  let source: SessionSource = "memory";
  let loadStarted = false;

  const setState = (next: Partial<AuthState>) => {
    state = { ...state, ...next };
    listeners.forEach((listener) => listener());
  };

  const giveCredentials = (session: Session | null) =>
    deps.api.setApiAuth(session ? { token: session.token, tenantId: session.tenant.id } : null);

  /** Asks for the current user and merges it over the session, if that session is still ours. */
  const refreshUser = async (session: Session) => {
    let user;
    try {
      user = await authApi.fetchCurrentUser();
    } catch {
      return;
    }
    if (state.session?.token !== session.token) return; // signed out or in anew meanwhile
    const merged: Session = { ...state.session, user: { ...state.session.user, ...user } };
    setState({ session: merged });
    await writeBack(stores, merged, source);
  };

  /** Reads the stored session, once per store (React's strict mode mounts twice). */
  async function load(): Promise<void> {
    if (loadStarted) return;
    loadStarted = true;
    const loaded = await loadSession(stores);
    if (loaded) {
      source = loaded.source;
      giveCredentials(loaded.session);
      setState({ session: loaded.session, loading: false });
      void refreshUser(loaded.session);
    } else {
      setState({ loading: false });
    }
  }

  async function applySession(data: LoginData | null | undefined, remember = true): Promise<void> {
    const session = sessionFromLogin(data);
    if (!session) throw new ApiError(AUTH_TEXTS.noSession, 500);
    giveCredentials(session);
    modules.forget();
    try {
      source = await storeSession(stores, session, remember);
    } catch (error) {
      // Not signed in after all: the request layer must not keep the new credentials.
      giveCredentials(state.session);
      throw error;
    }
    setState({ session });
  }

  async function signIn(username: string, password: string, tenantCode?: string, remember = true): Promise<SignInResult> {
    const answer = await authApi.login(username, password, tenantCode);
    if (answer?.requires_2fa) {
      if (typeof answer.temp_token !== "string" || !answer.temp_token) throw new ApiError(AUTH_TEXTS.noTempToken, 500);
      return { requires2fa: true, tempToken: answer.temp_token };
    }
    if (!sessionFromLogin(answer?.data)) throw new ApiError(AUTH_TEXTS.noSession, 500);
    await applySession(answer?.data, remember);
    return null;
  }

  async function verify2fa(tempToken: string, code: string, remember = true): Promise<void> {
    const answer = await authApi.login2fa(tempToken, code, remember);
    await applySession(answer?.data, remember);
  }

  async function forgotPassword(email: string): Promise<string> {
    const answer = await authApi.forgotPassword(email);
    return typeof answer?.message === "string" && answer.message ? answer.message : AUTH_TEXTS.forgotDefault;
  }

  /**
   * Ends the session in this window; with `everywhere`, the remembered one goes too. False when
   * the remembered session could not be removed (the user has been told).
   */
  async function endSession(everywhere: boolean): Promise<boolean> {
    modules.forget();
    clearStoredCopies(stores);
    giveCredentials(null);
    source = "memory";
    setState({ session: null });
    if (!everywhere) return true;
    try {
      await deps.secrets.secretDelete(SESSION_SECRET);
      return true;
    } catch (error) {
      // Left in place, it would sign the user in again at the next start without a word.
      deps.reportError(messageOf(error));
      return false;
    }
  }

  return {
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    getState: () => state,
    load,
    applySession,
    signIn,
    verify2fa,
    forgotPassword,
    /**
     * The user's sign-out, from whichever window: every window signs out, and this one removes the
     * remembered session (the others only end their own). Resolves once it is gone: false when it
     * could not be removed.
     */
    async signOut(): Promise<boolean> {
      if (!state.session) {
        // Nothing of ours to end (another window's sign-out got here first): no broadcast.
        return endSession(false);
      }
      const done = endSession(true);
      deps.broadcastSignOut();
      return done;
    },
    /** A 401 on a request with credentials: this window only. */
    async signOutUnauthorized(): Promise<void> {
      if (state.session) await endSession(true);
    },
    /** Another window's sign-out: this window only, nothing broadcast. */
    signOutFromElsewhere: async (): Promise<void> => void (await endSession(false)),
    getTenantModules: () => modules.get(),
    requestLoginCode: authApi.requestLoginCode,
    verifyLoginCode: authApi.verifyLoginCode,
    qrGenerate: authApi.qrGenerate,
    qrStatus: authApi.qrStatus,
    fetchCurrentUser: authApi.fetchCurrentUser,
  };
}

export type AuthStore = ReturnType<typeof createAuthStore>;
export type { TenantModules };
