import { describe, expect, it } from "vitest";
import { memoryStorage } from "../../testing/storage";
import type { SecretStore } from "./secrets";
import { loadSession, SESSION_SECRET, storeSession, writeBack } from "./session";
import type { Session } from "./types";

const KEY = "vamoli_uploader_session";
const session = (token: string): Session => ({ token, user: { id: 1, username: "demo" }, tenant: { id: 7 } });
const text = (token: string) => JSON.stringify(session(token));

/** A secure store over a map, whose operations can be made to fail. */
function fakeSecrets(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const failing = new Set<"get" | "set" | "delete">();
  const check = (op: "get" | "set" | "delete") => {
    if (failing.has(op)) throw "Não foi possível acessar o cofre do sistema: sem serviço";
  };
  const secrets: SecretStore = {
    secretGet: async (k) => (check("get"), items.get(k) ?? null),
    secretSet: async (k, v) => void (check("set"), items.set(k, v)),
    secretDelete: async (k) => void (check("delete"), items.delete(k)),
  };
  return { secrets, items, failing };
}

type Copies = { session?: string; secure?: string; local?: string };

function stores(copies: Copies, fail: ("get" | "set" | "delete")[] = []) {
  const s = fakeSecrets(copies.secure ? { [SESSION_SECRET]: copies.secure } : {});
  fail.forEach((op) => s.failing.add(op));
  const local = memoryStorage(copies.local ? { [KEY]: copies.local } : {});
  const sess = memoryStorage(copies.session ? { [KEY]: copies.session } : {});
  return { stores: { secrets: s.secrets, local, session: sess }, items: s.items, local, sess };
}

describe("loadSession", () => {
  it.each<[string, Copies, ("get" | "set")[], string | null, string | null, { secure?: string; session?: string }]>([
    // name, copies, failing ops, token read, source, what the stores hold afterwards (local is checked apart)
    ["nothing stored", {}, [], null, null, {}],
    ["session storage wins over the others", { session: text("s"), secure: text("k"), local: text("l") }, [], "s", "session",
      { secure: text("k"), session: text("s") }],
    ["the secure store comes next", { secure: text("k"), local: text("l") }, [], "k", "secure", { secure: text("k") }],
    ["a failing secure store reads as nothing", { secure: text("k"), local: text("l") }, ["get"], "l", "secure",
      { secure: text("l") }],
    ["the old local copy moves into the secure store", { local: text("l") }, [], "l", "secure", { secure: text("l") }],
    ["a failed move copies it into session storage", { local: text("l") }, ["set"], "l", "session", { session: text("l") }],
    ["unparsable text is no session", { session: "{oops" }, [], null, null, { session: "{oops" }],
    ["a record without a token is no session", { secure: JSON.stringify({ user: {} }) }, [], null, null,
      { secure: JSON.stringify({ user: {} }) }],
  ])("%s", async (_, copies, fail, token, source, after) => {
    const { stores: s, items, sess } = stores(copies, fail);
    const loaded = await loadSession(s);
    expect(loaded?.session.token ?? null).toBe(token);
    expect(loaded?.source ?? null).toBe(source);
    expect(items.get(SESSION_SECRET)).toBe(after.secure);
    expect(sess.getItem(KEY) ?? undefined).toBe(after.session);
  });

  it.each<[string, Copies, ("get" | "set")[]]>([
    ["moved", { local: text("l") }, []],
    ["not moved: the secure store refused it", { local: text("l") }, ["set"]],
    ["beside another copy", { secure: text("k"), local: text("l") }, []],
  ])("never leaves the token in local storage (%s)", async (_, copies, fail) => {
    const { stores: s, local } = stores(copies, fail);
    await loadSession(s);
    expect(local.getItem(KEY)).toBeNull();
  });
});

describe("storeSession and writeBack", () => {
  it.each<[string, boolean, ("set" | "delete")[], Copies, string | null, { secure?: string; session?: string }]>([
    ["remembered: secure store, session copy removed", true, [], { session: text("old"), local: text("l") }, "secure",
      { secure: text("new") }],
    ["remembered, secure store failing: session storage", true, ["set"], {}, "session", { session: text("new") }],
    ["not remembered: remembered one deleted, session storage", false, [], { secure: text("old") }, "session",
      { session: text("new") }],
    ["not remembered, deletion failing: the whole operation fails", false, ["delete"], { secure: text("old") }, null,
      { secure: text("old") }],
  ])("%s", async (_, remember, fail, copies, source, after) => {
    const { stores: s, items, sess, local } = stores(copies, fail);
    const stored = storeSession(s, session("new"), remember);
    if (source === null) await expect(stored).rejects.toMatch("cofre");
    else await expect(stored).resolves.toBe(source);
    expect(items.get(SESSION_SECRET)).toBe(after.secure);
    expect(sess.getItem(KEY) ?? undefined).toBe(after.session);
    if (source !== null) expect(local.getItem(KEY)).toBeNull();
  });

  it("writes a refreshed session back to its own store only", async () => {
    const fromSession = stores({ session: text("s") });
    await writeBack(fromSession.stores, session("s2"), "session");
    expect(fromSession.sess.getItem(KEY)).toBe(text("s2"));
    expect(fromSession.items.has(SESSION_SECRET)).toBe(false);

    const fromSecure = stores({ secure: text("k") }, ["set"]);
    await expect(writeBack(fromSecure.stores, session("k2"), "secure")).resolves.toBeUndefined();
    expect(fromSecure.sess.getItem(KEY)).toBeNull();
  });
});
