// The sign-in endpoints, the current user and the tenant's modules. Sign-in calls go without
// credentials (auth false), so their 401 never signs a window out.

import type { RequestLayer } from "../api";
import { ApiError } from "../http";
import { AUTH_TEXTS } from "./texts";
import type { LoginCodeAnswer, LoginData, QrGenerateAnswer, QrStatusAnswer, SessionUser, TenantModules } from "./types";

export type AuthApiDeps = Pick<RequestLayer, "apiRequest">;

export type LoginAnswer = { requires_2fa?: unknown; temp_token?: unknown; data?: LoginData };

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export function createAuthApi({ apiRequest }: AuthApiDeps) {
  const post = <T,>(path: string, body: unknown) => apiRequest<T | null>(path, { method: "POST", body, auth: false });
  return {
    login: (username: string, password: string, tenantCode?: string) =>
      post<LoginAnswer>("/api/membership/auth/login", {
        username,
        password,
        ...(tenantCode ? { tenant_code: tenantCode } : {}),
      }),
    login2fa: (tempToken: string, code: string, remember: boolean) =>
      post<{ data?: LoginData }>("/api/membership/auth/2fa/login", { temp_token: tempToken, token: code, remember_me: remember }),
    forgotPassword: (email: string) => post<{ message?: unknown }>("/api/membership/auth/forgot-password", { email }),
    requestLoginCode: async (identifier: string, channel?: string): Promise<LoginCodeAnswer> =>
      (await post<LoginCodeAnswer>("/api/membership/auth/request-code", { identifier, ...(channel ? { channel } : {}) })) ?? {},
    verifyLoginCode: (email: string, code: string) =>
      post<{ data?: LoginData }>("/api/membership/auth/verify-code", { email, code, remember_me: true }),
    qrGenerate: async (): Promise<QrGenerateAnswer> => (await post<QrGenerateAnswer>("/api/membership/qr-login/generate", {})) ?? {},
    qrStatus: async (code: string): Promise<QrStatusAnswer> =>
      (await apiRequest<QrStatusAnswer | null>(`/api/membership/qr-login/status/${encodeURIComponent(code)}`, { auth: false })) ?? {},
    async fetchCurrentUser(): Promise<SessionUser> {
      const answer = await apiRequest<{ data?: { user?: unknown } } | null>("/api/membership/auth/me");
      const user = answer?.data?.user;
      if (!isRecord(user)) throw new ApiError(AUTH_TEXTS.noCurrentUser, 500);
      return user as SessionUser;
    },
    async getTenantModules(): Promise<TenantModules> {
      const answer = await apiRequest<{ modules?: unknown } | null>("/api/admin/tenant-config/config");
      return isRecord(answer?.modules) ? answer.modules : {};
    },
  };
}

export type AuthApi = ReturnType<typeof createAuthApi>;
