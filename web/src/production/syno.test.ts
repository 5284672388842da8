import { createSynoClient } from "./syno";
import type { SynologyConfig } from "./state";

const cfg: SynologyConfig = { host: "nas.local", port: 5001, https: true, account: "ana", password: "pw", folders: ["/photo"], allowInvalidCert: false };

function client(answers: Record<string, Array<unknown>>, desktop = true) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const secrets = new Map<string, string>();
  const invoke = async (cmd: string, args: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const next = answers[cmd]?.shift();
    if (next instanceof Error) throw next;
    return next;
  };
  const syno = createSynoClient({
    platform: { isDesktopApp: desktop, invoke: invoke as never },
    secrets: {
      secretGet: async (k) => secrets.get(k) ?? null,
      secretSet: async (k, v) => void secrets.set(k, v),
      secretDelete: async (k) => void secrets.delete(k),
    },
  });
  return { syno, calls, secrets };
}

const expired = () => new Error("Sessão expirada. Reconecte ao Synology.");

describe("the page's NAS client", () => {
  it("signs in again once on a session error and retries with the new session", async () => {
    const { syno, calls } = client({ syno_login: ["sid1", "sid2"], syno_list_folders: [expired(), [{ path: "/photo" }]] });
    await syno.synoConnect(cfg);
    await expect(syno.synoListFolders()).resolves.toEqual([{ path: "/photo" }]);
    expect(calls.map(([c, a]) => `${c}:${String(a.sid ?? "")}`)).toEqual(["syno_login:", "syno_list_folders:sid1", "syno_login:", "syno_list_folders:sid2"]);
    expect(calls[1]![1]).toEqual({ host: "nas.local", port: 5001, https: true, allowInvalidCert: false, sid: "sid1", path: "" });
  });

  it.each([
    ["a second session error reaches the caller", [expired(), expired()], "Sessão expirada. Reconecte ao Synology.", 2],
    ["another error is not retried", [new Error("Pasta ou arquivo não encontrado no NAS.")], "Pasta ou arquivo não encontrado no NAS.", 1],
  ])("%s", async (_, failures, message, tries) => {
    const { syno, calls } = client({ syno_login: ["sid1", "sid2"], syno_fetch_original: failures });
    await syno.synoConnect(cfg);
    await expect(syno.synoFetchOriginal("/photo/IMG_1.CR3")).rejects.toThrow(message);
    expect(calls.filter(([c]) => c === "syno_fetch_original")).toHaveLength(tries);
  });

  it("needs a session, and the desktop application", async () => {
    await expect(client({}).syno.synoListFolders()).rejects.toThrow("Synology não conectado.");
    await expect(client({}, false).syno.synoConnect(cfg)).rejects.toThrow("Synology disponível apenas no app desktop.");
    await expect(client({}).syno.synoFindByStems(["IMG_1"])).resolves.toEqual([]);
  });

  it("drops the session before signing out and clearing the cache, ignoring both failures", async () => {
    const { syno, calls } = client({ syno_login: ["sid1"], syno_logout: [new Error("x")], syno_clear_cache: [new Error("y")] });
    await syno.synoConnect(cfg);
    await syno.synoDisconnect();
    expect(syno.isSynoConnected()).toBe(false);
    expect(calls.map(([c]) => c)).toEqual(["syno_login", "syno_logout", "syno_clear_cache"]);
    expect(calls[2]![1]).toEqual({ host: "nas.local", account: "ana" });
  });

  it("keeps the password in the secure store only when one is typed", async () => {
    const { syno, secrets } = client({});
    await syno.withSynoPassword("7", { ...cfg, password: "typed" });
    expect(secrets.get("synology.password.7")).toBe("typed");
    expect((await syno.withSynoPassword("7", { ...cfg, password: "" })).password).toBe("typed");
    await syno.saveSynoPassword("7", "");
    expect(secrets.has("synology.password.7")).toBe(false);
  });

  it("adds a folder once and searches the session's folders", async () => {
    const { syno, calls } = client({ syno_login: ["sid1"], syno_find_by_stems: [[]] });
    expect(await syno.addSynoFolder("/x")).toEqual([]);
    await syno.synoConnect(cfg);
    await syno.addSynoFolder("/extra");
    expect(await syno.addSynoFolder("/extra")).toEqual(["/photo", "/extra"]);
    await syno.synoFindByStems(["IMG_1"]);
    expect(calls.at(-1)![1]).toMatchObject({ folders: ["/photo", "/extra"], stems: ["IMG_1"], sid: "sid1" });
  });
});
