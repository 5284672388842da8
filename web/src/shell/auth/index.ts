// PLACEHOLDER until the session module lands: nobody is ever signed in. Its owner replaces this
// file and keeps these exports.
import { createElement, Fragment, type ReactNode } from "react";

export type SessionUser = {
  id: number;
  username: string;
  name?: string;
  first_name?: string;
  last_name?: string;
  email?: string;
  avatar_url?: string | null;
};
export type Session = { token: string; user: SessionUser; tenant: { id: number | string; [k: string]: unknown } };

export function AuthProvider(props: { children: ReactNode }) {
  return createElement(Fragment, null, props.children);
}

export function useAuth(): { session: Session | null; loading: boolean; signOut(): Promise<void> } {
  return { session: null, loading: false, signOut: async () => {} };
}

export function LoginScreen() {
  return createElement("main", { className: "boot-center view-placeholder" }, createElement("p", null, "Entrar"));
}
