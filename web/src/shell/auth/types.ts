// The session and the answers of the sign-in endpoints, as far as the application reads them.

export type SessionUser = {
  id: number;
  username: string;
  name?: string;
  first_name?: string;
  last_name?: string;
  email?: string;
  avatar_url?: string | null;
  [key: string]: unknown;
};

export type Tenant = { id: number | string; name?: string; [key: string]: unknown };

/** Kept as JSON text in the secure store ("Manter conectado") or in the window's session storage. */
export type Session = { token: string; user: SessionUser; tenant: Tenant };

/** The `data` of a login answer (password, two-factor, one-time code or QR). */
export type LoginData = { access_token?: unknown; user?: unknown; tenant?: unknown; [key: string]: unknown };

export type TenantModules = Record<string, unknown>;

export type CodeChannelOption = { type: string; masked?: string };

/** The answer of a one-time code request: a channel choice, or the code is on its way. */
export type LoginCodeAnswer = {
  needsChannelSelection?: boolean;
  options?: CodeChannelOption[];
  email?: string;
  channel?: string;
  maskedTarget?: string;
};

export type QrStatus = "pending" | "scanned" | "approved" | "expired" | "denied";
export type QrStatusAnswer = { status?: QrStatus | string; data?: LoginData };
export type QrGenerateAnswer = { data?: { code?: string; expires_in?: number } };

export type SignInResult = null | { requires2fa: true; tempToken: string };
