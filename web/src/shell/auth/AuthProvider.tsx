// The session provider of a window (main or child): it reads the stored session at mount, gives
// the request layer its credentials, signs the window out on a 401 and on another window's
// sign-out, and hands the session and the sign-in operations down through useAuth.

import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useToast } from "../../ui";
import { useServices } from "../services";
import { createSecretStore, type SecretStore } from "./secrets";
import { createAuthStore, type AuthStore } from "./store";
import { AUTH_TEXTS } from "./texts";
import type { Session } from "./types";

export type AuthContextValue = Omit<AuthStore, "subscribe" | "getState" | "load" | "signOutUnauthorized" | "signOutFromElsewhere"> & {
  session: Session | null;
  loading: boolean;
  /** The window's secret store (the NAS password lives there too). */
  secrets: SecretStore;
};

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const services = useServices();
  const { notify } = useToast();
  const notifyRef = useRef(notify);
  useEffect(() => {
    notifyRef.current = notify;
  });
  const [{ store, secrets }] = useState(() => {
    const secrets = createSecretStore({ platform: services.platform, session: services.storage.session });
    const store = createAuthStore({
      api: services.api,
      secrets,
      local: services.storage.local,
      session: services.storage.session,
      broadcastSignOut: () => services.events.emitSignout(),
      reportError: (message) => notifyRef.current(message, "error"),
    });
    return { store, secrets };
  });
  const state = useSyncExternalStore(store.subscribe, store.getState);

  useEffect(() => {
    void store.load();
  }, [store]);

  useEffect(() => {
    const handler = () => void store.signOutUnauthorized();
    services.api.setUnauthorizedHandler(handler);
    return () => services.api.setUnauthorizedHandler(null);
  }, [services.api, store]);

  // A layout effect, so this window hears another window's sign-out before any listener that its
  // screens register, and none of them broadcasts it again while the session is still set.
  useLayoutEffect(() => {
    let stopped = false;
    let stop: (() => void) | undefined;
    void services.events
      .onSignout(() => {
        if (!stopped) void store.signOutFromElsewhere();
      })
      .then((unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      });
    return () => {
      stopped = true;
      stop?.();
    };
  }, [services.events, store]);

  const value = useMemo<AuthContextValue>(
    () => ({
      session: state.session,
      loading: state.loading,
      secrets,
      applySession: store.applySession,
      signIn: store.signIn,
      verify2fa: store.verify2fa,
      forgotPassword: store.forgotPassword,
      signOut: store.signOut,
      getTenantModules: store.getTenantModules,
      requestLoginCode: store.requestLoginCode,
      verifyLoginCode: store.verifyLoginCode,
      qrGenerate: store.qrGenerate,
      qrStatus: store.qrStatus,
      fetchCurrentUser: store.fetchCurrentUser,
    }),
    [state, store, secrets],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error(AUTH_TEXTS.outsideProvider);
  return value;
}
