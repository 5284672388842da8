// Sign-in and the account: password login with its two-factor step, forgotten password, one-time
// codes by e-mail, SMS or WhatsApp, QR login (its steps driven by the control API, as the mobile
// application would), the current user, the tenant's modules and the health check.

import { openSession, publicUser } from "../world.mjs";
import { fail, route } from "./common.mjs";

export const QR_STATUSES = ["pending", "scanned", "approved", "expired", "denied"];
export const QR_EXPIRES_IN = 120;

const text = (value) => (typeof value === "string" ? value.trim() : "");

function findUser(world, name) {
  const wanted = text(name).toLowerCase();
  if (!wanted) return null;
  return world.all("users").find((u) => u.username.toLowerCase() === wanted || u.email.toLowerCase() === wanted) ?? null;
}

export function maskEmail(email) {
  const [name, domain] = email.split("@");
  return `${name.slice(0, 1)}***@${domain}`;
}

export const maskPhone = (phone) => `(**) *****-${phone.replace(/\D/g, "").slice(-4)}`;

const channelsOf = (user) => (user.phone ? ["email", "sms", "whatsapp"] : ["email"]);

const targetOf = (user, channel) => (channel === "email" ? maskEmail(user.email) : maskPhone(user.phone));

/**
 * Moves a QR login on, as the mobile application does: "scanned", "approved" (by the user named,
 * the first user when none is), "expired" or "denied". code "latest" is the newest code.
 */
export function driveQr(world, code, status, username) {
  if (!QR_STATUSES.includes(status)) throw new Error(`unknown QR status ${status}`);
  const entry = code === "latest" ? [...world.qrLogins.values()].at(-1) : world.qrLogins.get(code);
  if (!entry) return null;
  entry.status = status;
  if (status === "approved") {
    const user = username ? findUser(world, username) : world.all("users")[0];
    if (!user) throw new Error(`no user ${username ?? ""} to approve the QR login`);
    entry.data = openSession(world, user);
  }
  return { code: entry.code, status: entry.status };
}

export const membershipRoutes = [
  route("GET", "/api/health", () => ({ status: "ok" }), { auth: false }),

  route("POST", "/api/membership/auth/login", ({ world, body }) => {
    const user = findUser(world, body?.username);
    if (!user || typeof body?.password !== "string" || body.password !== user.password) fail(401, "Usuário ou senha inválidos.");
    if (body.tenant_code !== undefined && world.get("tenants", user.tenant_id)?.code !== body.tenant_code) {
      fail(401, "Usuário ou senha inválidos.");
    }
    if (user.two_factor === "no-temp-token") return { requires_2fa: true };
    if (user.two_factor) {
      const tempToken = world.unique("2fa_");
      world.tempTokens.set(tempToken, user.id);
      return { requires_2fa: true, temp_token: tempToken };
    }
    return { data: openSession(world, user) };
  }, { auth: false }),

  route("POST", "/api/membership/auth/2fa/login", ({ world, body }) => {
    const userId = world.tempTokens.get(text(body?.temp_token));
    const user = userId === undefined ? null : world.get("users", userId);
    if (!user) fail(401, "A verificação expirou. Entre novamente.");
    if (text(body?.token) !== user.totp_code) fail(401, "Código de autenticação inválido.");
    world.tempTokens.delete(body.temp_token);
    return { data: openSession(world, user) };
  }, { auth: false }),

  route("POST", "/api/membership/auth/forgot-password", ({ world, body }) => {
    if (!text(body?.email)) fail(400, "Informe o e-mail.");
    // An unknown address gets the empty answer, and the page shows its own neutral text.
    return findUser(world, body.email) ? { message: "Enviamos as instruções para o seu e-mail." } : {};
  }, { auth: false }),

  route("POST", "/api/membership/auth/request-code", ({ world, body }) => {
    const user = findUser(world, body?.identifier);
    if (!user) fail(404, "Nenhuma conta encontrada com este e-mail.");
    const channels = channelsOf(user);
    const channel = body.channel ?? (channels.length === 1 ? "email" : null);
    if (channel === null) {
      return { needsChannelSelection: true, email: user.email, options: channels.map((type) => ({ type, masked: targetOf(user, type) })) };
    }
    if (!channels.includes(channel)) fail(400, "Canal indisponível para esta conta.");
    world.loginCodes.set(user.email.toLowerCase(), { user_id: user.id, channel });
    return { email: user.email, channel, maskedTarget: targetOf(user, channel) };
  }, { auth: false }),

  route("POST", "/api/membership/auth/verify-code", ({ world, body }) => {
    const email = text(body?.email).toLowerCase();
    const pending = world.loginCodes.get(email);
    const user = pending ? world.get("users", pending.user_id) : null;
    if (!user || text(body?.code) !== user.login_code) fail(401, "Código inválido ou expirado.");
    world.loginCodes.delete(email);
    return { data: openSession(world, user) };
  }, { auth: false }),

  route("POST", "/api/membership/qr-login/generate", ({ world }) => {
    const code = world.unique("qr");
    world.qrLogins.set(code, { code, status: "pending", data: null });
    return { data: { code, expires_in: QR_EXPIRES_IN } };
  }, { auth: false }),

  route("GET", "/api/membership/qr-login/status/:code", ({ world, params }) => {
    const entry = world.qrLogins.get(params.code);
    if (!entry) fail(404, "Sessão de QR não encontrada.");
    return entry.status === "approved" ? { status: entry.status, data: entry.data } : { status: entry.status };
  }, { auth: false }),

  route("GET", "/api/membership/auth/me", ({ session }) => ({ data: { user: publicUser(session.user) } })),

  route("GET", "/api/admin/tenant-config/config", ({ session }) => ({ modules: { ...session.tenant.modules } })),
];
