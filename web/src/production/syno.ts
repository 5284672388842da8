// The page's client of the NAS (Synology FileStation) commands: one session per window, held in
// memory only, with a single re-login when the NAS says the session expired.

import type { Core } from "../platform";
import type { SecretStore } from "../shell/auth";
import { synologyPasswordSecret } from "../lib/storageKeys";
import type { SynologyConfig } from "./state";

export type SynoSession = { cfg: SynologyConfig; sid: string };

export type SynoClient = {
  isSynoConnected(): boolean;
  getSynoConfig(): SynologyConfig | null;
  withSynoPassword(tenantId: string, cfg: SynologyConfig): Promise<SynologyConfig>;
  saveSynoPassword(tenantId: string, password: string): Promise<void>;
  synoConnect(cfg: SynologyConfig): Promise<void>;
  synoDisconnect(): Promise<void>;
  synoListFolders(path?: string): Promise<unknown[]>;
  synoFindByStems(stems: readonly string[]): Promise<unknown[]>;
  synoFetchOriginal(path: string): Promise<string>;
  addSynoFolder(path: string): Promise<string[]>;
  removeSynoFolder(path: string): Promise<string[]>;
};

export const SYNO_NOT_CONNECTED = "Synology não conectado.";
export const SYNO_DESKTOP_ONLY = "Synology disponível apenas no app desktop.";

const SESSION_ERROR = /expirad|sess/i;
const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export function createSynoClient(deps: { platform: Pick<Core, "isDesktopApp" | "invoke">; secrets: SecretStore }): SynoClient {
  const { platform, secrets } = deps;
  let session: SynoSession | null = null;

  const nasOf = (cfg: SynologyConfig) => ({
    host: cfg.host,
    port: cfg.port,
    https: cfg.https,
    allowInvalidCert: cfg.allowInvalidCert ?? false,
  });

  const login = (cfg: SynologyConfig) =>
    platform.invoke("syno_login", { ...nasOf(cfg), account: cfg.account, password: cfg.password });

  const current = (): SynoSession => {
    if (!session) throw new Error(SYNO_NOT_CONNECTED);
    return session;
  };

  // One try; a session error signs in again with the held configuration and tries once more.
  async function withSession<T>(run: (s: SynoSession) => Promise<T>): Promise<T> {
    const first = current();
    try {
      return await run(first);
    } catch (error) {
      if (!SESSION_ERROR.test(messageOf(error))) throw error;
      const sid = await login(first.cfg);
      // A disconnect while signing in again wins: nothing is resurrected.
      if (session !== first) throw new Error(SYNO_NOT_CONNECTED);
      session = { cfg: first.cfg, sid };
      return run(session);
    }
  }

  const changeFolders = (change: (folders: string[]) => string[]): string[] => {
    if (!session) return [];
    const folders = change(session.cfg.folders ?? []);
    session = { ...session, cfg: { ...session.cfg, folders } };
    return folders;
  };

  return {
    isSynoConnected: () => session !== null,
    getSynoConfig: () => session?.cfg ?? null,
    async withSynoPassword(tenantId, cfg) {
      if (cfg.password) {
        await secrets.secretSet(synologyPasswordSecret(tenantId), cfg.password);
        return cfg;
      }
      const stored = await secrets.secretGet(synologyPasswordSecret(tenantId));
      return { ...cfg, password: stored ?? "" };
    },
    async saveSynoPassword(tenantId, password) {
      if (password) await secrets.secretSet(synologyPasswordSecret(tenantId), password);
      else await secrets.secretDelete(synologyPasswordSecret(tenantId));
    },
    async synoConnect(cfg) {
      if (!platform.isDesktopApp) throw new Error(SYNO_DESKTOP_ONLY);
      const sid = await login(cfg);
      session = { cfg, sid };
    },
    async synoDisconnect() {
      const held = session;
      if (!held) return;
      session = null;
      await platform.invoke("syno_logout", { ...nasOf(held.cfg), sid: held.sid }).catch(() => {});
      await platform.invoke("syno_clear_cache", { host: held.cfg.host, account: held.cfg.account }).catch(() => {});
    },
    synoListFolders: (path = "") =>
      withSession((s) => platform.invoke("syno_list_folders", { ...nasOf(s.cfg), sid: s.sid, path })),
    async synoFindByStems(stems) {
      if (!session || stems.length === 0 || (session.cfg.folders ?? []).length === 0) return [];
      return withSession((s) =>
        platform.invoke("syno_find_by_stems", { ...nasOf(s.cfg), sid: s.sid, folders: s.cfg.folders, stems: [...stems] }),
      );
    },
    synoFetchOriginal: (path) =>
      withSession((s) => platform.invoke("syno_fetch_original", { ...nasOf(s.cfg), account: s.cfg.account, sid: s.sid, path })),
    addSynoFolder: async (path) => changeFolders((folders) => (folders.includes(path) ? folders : [...folders, path])),
    removeSynoFolder: async (path) => changeFolders((folders) => folders.filter((f) => f !== path)),
  };
}
