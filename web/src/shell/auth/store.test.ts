import { describe, expect, it } from "vitest";
import { fakeApiLayer } from "../../testing/fakeApi";
import { memoryStorage } from "../../testing/storage";
import { ApiError } from "../http";
import type { SecretStore } from "./secrets";
import { SESSION_SECRET } from "./session";
import { createAuthStore } from "./store";

const KEY = "vamoli_uploader_session";

function setup(options: { secure?: string; session?: string; failDelete?: boolean; fake?: ReturnType<typeof fakeApiLayer> } = {}) {
  const fake = options.fake ?? fakeApiLayer();
  const items = new Map<string, string>(options.secure ? [[SESSION_SECRET, options.secure]] : []);
  const secrets: SecretStore = {
    secretGet: async (k) => items.get(k) ?? null,
    secretSet: async (k, v) => void items.set(k, v),
    secretDelete: async (k) => {
      if (options.failDelete) throw "Não foi possível remover o segredo: cofre trancado";
      items.delete(k);
    },
  };
  const session = memoryStorage(options.session ? { [KEY]: options.session } : {});
  const local = memoryStorage();
  const broadcasts: number[] = [];
  const errors: string[] = [];
  const store = createAuthStore({
    api: fake.layer,
    secrets,
    local,
    session,
    broadcastSignOut: () => void broadcasts.push(1),
    reportError: (m) => void errors.push(m),
  });
  fake.layer.setUnauthorizedHandler(() => void store.signOutUnauthorized());
  const requests = () => fake.api.log().map((r) => `${r.method} ${r.path}`);
  return { fake, store, items, session, broadcasts, errors, requests };
}

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => null,
    (e: unknown) => (e instanceof ApiError ? `${e.status} ${e.message}` : String(e)),
  );

describe("signIn", () => {
  it("signs in without a second step, remembered in the secure store, with the credentials in use", async () => {
    const { store, items, session, requests, fake } = setup();
    await expect(store.signIn("demo", "demo1234")).resolves.toBeNull();
    expect(store.getState().session?.user.username).toBe("demo");
    expect(JSON.parse(items.get(SESSION_SECRET)!).token).toBe(store.getState().session?.token);
    expect(session.getItem(KEY)).toBeNull();
    expect(fake.api.log().at(-1)?.body).toEqual({ username: "demo", password: "demo1234" });
    await store.fetchCurrentUser();
    expect(requests().at(-1)).toBe("GET /api/membership/auth/me");
  });

  it("asks for the second step and completes it, kept in session storage when not remembered", async () => {
    const { store, items, session, fake } = setup({ secure: "older" });
    const step = await store.signIn("demo2fa", "demo1234", undefined, false);
    expect(step).toEqual({ requires2fa: true, tempToken: expect.any(String) });
    expect(store.getState().session).toBeNull();
    await store.verify2fa(step!.tempToken, "123456", false);
    expect(fake.api.log().at(-1)?.body).toEqual({ temp_token: step!.tempToken, token: "123456", remember_me: false });
    expect(store.getState().session?.user.username).toBe("demo2fa");
    expect(items.has(SESSION_SECRET)).toBe(false);
    expect(JSON.parse(session.getItem(KEY)!).user.username).toBe("demo2fa");
  });

  it.each<[string, (f: ReturnType<typeof setup>) => Promise<unknown>, string]>([
    ["a second step without its temporary token", async ({ fake, store }) => {
      fake.api.add("users", { username: "broken", password: "pw", two_factor: "no-temp-token" });
      return store.signIn("broken", "pw");
    }, "500 Servidor não retornou o token temporário de 2FA."],
    ["an answer without a session", async ({ fake, store }) => {
      fake.api.fault({ action: "status", status: 200, body: { data: { user: {} } }, match: "/api/membership/auth/login" });
      return store.signIn("demo", "demo1234");
    }, "500 Servidor não retornou a sessão."],
    ["a wrong password", ({ store }) => store.signIn("demo", "nope"), "401 Usuário ou senha inválidos."],
    ["a wrong two-factor code", async ({ store }) => {
      const step = await store.signIn("demo2fa", "demo1234");
      return store.verify2fa(step!.tempToken, "000000");
    }, "401 Código de autenticação inválido."],
  ])("fails on %s, signed out", async (_, act, message) => {
    const f = setup();
    expect(await failure(act(f))).toBe(message);
    expect(f.store.getState().session).toBeNull();
    expect(f.items.has(SESSION_SECRET)).toBe(false);
  });

  it("keeps the remembered session when the login without it cannot delete that one", async () => {
    const { store, items } = setup({ secure: "older", failDelete: true });
    expect(await failure(store.signIn("demo", "demo1234", undefined, false))).toContain("cofre trancado");
    expect(store.getState().session).toBeNull();
    expect(items.get(SESSION_SECRET)).toBe("older");
  });
});

describe("the stored session at mount", () => {
  it("refreshes the user from /me and writes it back only to the store it came from", async () => {
    const fake = fakeApiLayer();
    const data = fake.signIn("demo");
    fake.layer.setApiAuth(null);
    const stored = JSON.stringify({ token: data.access_token, user: { id: data.user.id, username: "demo" }, tenant: data.tenant });
    const { store, items, session } = setup({ session: stored, fake });
    expect(store.getState().loading).toBe(true);
    await store.load();
    expect(store.getState()).toMatchObject({ loading: false, session: { token: data.access_token } });
    await expect.poll(() => store.getState().session?.user.email).toBe("demo@vamoli.test");
    expect(fake.api.log().at(-1)?.headers.authorization).toBe(`Bearer ${data.access_token}`);
    expect(JSON.parse(session.getItem(KEY)!).user.name).toBe("Demo Vamoli");
    expect(items.has(SESSION_SECRET)).toBe(false);
  });
});

describe("signing out", () => {
  it("the user's sign-out tells the other windows, waits for the secure store and reports its failure", async () => {
    const ok = setup();
    await ok.store.signIn("demo", "demo1234");
    await ok.store.signOut();
    expect(ok.broadcasts).toHaveLength(1);
    expect(ok.items.has(SESSION_SECRET)).toBe(false);
    expect(ok.store.getState().session).toBeNull();
    await ok.store.signOut();
    expect(ok.broadcasts).toHaveLength(1);

    const failing = setup({ failDelete: true });
    await failing.store.signIn("demo", "demo1234");
    await failing.store.signOut();
    expect(failing.errors).toEqual(["Não foi possível remover o segredo: cofre trancado"]);
    expect(failing.store.getState().session).toBeNull();
  });

  it("a 401 and another window's sign-out end this window's session without telling anyone", async () => {
    const f = setup();
    await f.store.signIn("demo", "demo1234");
    f.fake.api.fault({ action: "status", status: 401, body: { message: "Sessão expirada." } });
    expect(await failure(f.fake.layer.apiRequest("/api/membership/auth/me"))).toBe("401 Sessão expirada.");
    expect(f.store.getState().session).toBeNull();
    expect(f.items.has(SESSION_SECRET)).toBe(false);

    await f.store.signIn("demo", "demo1234");
    await f.store.signOutFromElsewhere();
    expect(f.store.getState().session).toBeNull();
    expect(f.broadcasts).toHaveLength(0);
    // The request layer no longer sends the old credentials.
    expect(f.fake.layer.getApiAuth()).toBeNull();
  });
});

describe("tenant modules", () => {
  it("asks once for concurrent callers, forgets a failure, and asks anew after a sign-in", async () => {
    const { store, fake, requests } = setup();
    await store.signIn("demo", "demo1234");
    const count = () => requests().filter((r) => r.endsWith("/tenant-config/config")).length;
    fake.api.fault({ action: "status", status: 500, match: "/api/admin/tenant-config/config" });
    const [a, b] = await Promise.all([store.getTenantModules(), store.getTenantModules()]);
    expect([a, b, count()]).toEqual([{}, {}, 1]);
    expect(await store.getTenantModules()).toEqual({ possui_graduella_tv: true });
    expect(await store.getTenantModules()).toEqual({ possui_graduella_tv: true });
    expect(count()).toBe(2);
    await store.signIn("demo", "demo1234");
    await store.getTenantModules();
    expect(count()).toBe(3);
  });
});
