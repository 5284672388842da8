// Reading a local path as a browser file, through the asset scheme. (The drop zones and pickers of
// file intake join this module.)

import { baseName } from "../lib/format";
import { pageCore, type Core } from "../platform";

export { baseName };

export type ReadPathDeps = Pick<Core, "isDesktopApp" | "invoke" | "assetUrl"> & { fetch?: typeof fetch };

/** A local path as a browser file: authorised for the asset scheme, then read through it. */
export async function readPathAsFile(path: string, name?: string, deps: ReadPathDeps = pageCore()): Promise<File> {
  if (deps.isDesktopApp) await deps.invoke("authorize_asset_paths", { paths: [path] });
  const response = await (deps.fetch ?? fetch)(deps.assetUrl(path));
  if (!response.ok) throw new Error(`Falha ao ler o arquivo (${response.status})`);
  const blob = await response.blob();
  return new File([blob], name || baseName(path), { type: response.headers.get("Content-Type") || "application/octet-stream" });
}
