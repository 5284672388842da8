// Photos picked from this computer for an invitation are read through the asset scheme, which
// serves only the files the window allowed; that allowance lives in memory and ends with the
// program, while the rows keep the paths in the saved flow. So the paths the user picked, and
// only those, are allowed again when the flow is loaded, and the proofs and outputs wait for it.
// A file that can no longer be allowed (moved, deleted, its drive gone) cannot be drawn: it
// counts as missing.

import { useEffect, useState } from "react";
import { useServices } from "../../shell/services";
import type { ConviteItem } from "./types";

type Allow = (paths: string[]) => Promise<unknown>;

/** The files the user picked for the rows' photos, each once. */
export function localPhotoPaths(itens: readonly unknown[]): string[] {
  const paths = new Set<string>();
  for (const item of itens as Partial<ConviteItem>[]) {
    for (const foto of Array.isArray(item?.fotos) ? item.fotos : []) {
      if (foto?.origem === "local" && typeof foto.localPath === "string" && foto.localPath) paths.add(foto.localPath);
    }
  }
  return [...paths];
}

// Per window: a path allowed once stays allowed for the window's life; a refusal is asked again
// next time (the drive may be back).
const allowedByWindow = new WeakMap<object, Map<string, Promise<boolean>>>();

/**
 * Allows the paths on the asset scheme; answers those that could not be allowed. One request for
 * all of them, and one per path only when that fails, to tell which.
 */
export async function allowLocalPhotos(owner: object, allow: Allow, paths: readonly string[]): Promise<Set<string>> {
  let allowed = allowedByWindow.get(owner);
  if (!allowed) allowedByWindow.set(owner, (allowed = new Map()));
  const asked = allowed;
  const fresh = [...new Set(paths)].filter((p) => !asked.has(p));
  if (fresh.length > 0) {
    const one = (path: string) => allow([path]).then(() => true, () => false);
    const all = allow(fresh).then(() => fresh.map(() => true), () => Promise.all(fresh.map(one)));
    fresh.forEach((path, i) => {
      const granted = all.then((answers) => answers[i] === true);
      asked.set(path, granted);
      void granted.then((ok) => {
        if (!ok && asked.get(path) === granted) asked.delete(path);
      });
    });
  }
  const answers = await Promise.all(paths.map((p) => asked.get(p) ?? Promise.resolve(false)));
  return new Set(paths.filter((_, i) => !answers[i]));
}

export type LocalPhotosCheck = { ready: boolean; indisponiveis: ReadonlySet<string> };

const NONE: ReadonlySet<string> = new Set();

/** The rows' picked files allowed for this window: ready once answered, with those that failed. */
export function useLocalPhotos(itens: readonly unknown[]): LocalPhotosCheck {
  const { platform } = useServices();
  const paths = platform.isDesktopApp ? localPhotoPaths(itens) : [];
  const key = paths.join("\u0000");
  const [answer, setAnswer] = useState<{ key: string; indisponiveis: ReadonlySet<string> } | null>(null);
  useEffect(() => {
    if (!key) return;
    let live = true;
    void allowLocalPhotos(platform, (p) => platform.invoke("authorize_asset_paths", { paths: p }), key.split("\u0000")).then(
      (indisponiveis) => live && setAnswer({ key, indisponiveis }),
    );
    return () => {
      live = false;
    };
  }, [platform, key]);
  if (!key) return { ready: true, indisponiveis: NONE };
  return answer?.key === key ? { ready: true, indisponiveis: answer.indisponiveis } : { ready: false, indisponiveis: NONE };
}
