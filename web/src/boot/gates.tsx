// The gates of the child windows: a spinner while the session store loads, then the content; the
// session gate shows its message instead when nobody is signed in.

import type { ReactNode } from "react";
import { useAuth } from "../shell/auth";
import { CenteredMessage, CenteredSpinner } from "./common";

export const SESSION_EXPIRED = "Sessão expirada. Feche esta janela e entre novamente no app.";

export function LoadingGate({ children }: { children: ReactNode }) {
  const { loading } = useAuth();
  return loading ? <CenteredSpinner /> : <>{children}</>;
}

export function SessionGate({ children }: { children: ReactNode }) {
  const { loading, session } = useAuth();
  if (loading) return <CenteredSpinner />;
  if (!session) return <CenteredMessage>{SESSION_EXPIRED}</CenteredMessage>;
  return <>{children}</>;
}
