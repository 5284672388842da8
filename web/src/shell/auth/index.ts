// Login and the session: the provider every window runs, the sign-in screen of the main window,
// and the secret store.
export { AuthProvider, useAuth, type AuthContextValue } from "./AuthProvider";
export { LoginScreen } from "./LoginScreen";
export { QrLoginPanel } from "./QrLoginPanel";
export { createSecretStore, type SecretStore } from "./secrets";
export { SESSION_SECRET } from "./session";
export type {
  CodeChannelOption,
  LoginCodeAnswer,
  LoginData,
  QrStatusAnswer,
  Session,
  SessionUser,
  SignInResult,
  TenantModules,
  Tenant,
} from "./types";
