// The program's own commands: argument record and answer of each. Records that a feature owns
// are typed there and narrowed by its own wrapper; here they stay `unknown` unless the feature exports them.

import type { Channel as AnyTypedChannel } from "./core";
import type { PackageRecipe, PackageResult, ProbeInfo, ToolsStatus } from "../video/types";

// A command takes a channel of any record type; each wrapper types its own records.
type Channel = AnyTypedChannel<never>;

type Nas = { host: string; port: number; https: boolean; allowInvalidCert: boolean };

export interface SystemInfo {
  totalMemBytes: number;
  cpuCount: number;
}

export type ProbeErrorKind = "timeout" | "dns" | "tls" | "recusada" | "sem-rota" | "conexao-cortada" | "conexao" | "outro";

/** The answer of net_probe: one GET, how long it took and, on a failure, why. */
export type ProbeResult = {
  url: string;
  ok: boolean;
  status: number | null;
  elapsedMs: number;
  errorChain: string[];
  kind: "ok" | "http" | ProbeErrorKind;
};

/** The answer of api_fetch, the native relay of one REST request. */
export type ApiFetchResult = { status: number; body: string; viaProxy: boolean; headerBytes: number };

export type ApiFetchArgs = { method: string; url: string; headers: Record<string, string>; body?: string; timeoutMs?: number };

export type Commands = {
  log_line: [{ escopo: string; mensagem: string }, null];
  system_info: [Record<string, never>, SystemInfo];
  install_window_fixes: [Record<string, never>, null];
  net_probe: [{ url: string; timeoutMs?: number; http1Only?: boolean; semProxy?: boolean }, ProbeResult];
  api_fetch: [ApiFetchArgs, ApiFetchResult];
  net_matrix: [{ url: string; repeticoes?: number }, unknown[]];
  authorize_asset_paths: [{ paths: string[] }, null];
  list_dir_images: [{ path: string }, string[]];
  expand_dropped_paths: [{ paths: string[]; exts: string[] }, string[]];
  find_images_by_stems: [{ dirs: string[]; stems: string[]; maxDepth?: number; searchId?: string; timeoutMs?: number }, unknown[]];
  read_image_data_url: [{ path: string }, string];
  read_raw_thumb_data_url: [{ path: string; max?: number }, string];
  develop_raw_to_cache: [{ path: string; max?: number }, string];
  save_print_file: [{ dir: string; filename: string; dataBase64: string }, string];
  save_text_file: [{ destPath: string; content: string }, null];
  read_text_file: [{ path: string }, string];
  download_image: [{ url: string; onProgress: Channel }, { path: string; bytes: number }];
  optimize_image: [{ inputPath: string; outputPath: string; options: unknown; jobId?: string }, unknown];
  cancel_optimize: [{ jobId: string }, null];
  download_file_to: [{ url: string; destPath: string }, number];
  download_photos_zip: [{ files: unknown[]; destPath: string; onProgress: Channel }, number];
  syno_login: [Nas & { account: string; password: string }, string];
  syno_logout: [Nas & { sid: string }, null];
  syno_list_folders: [Nas & { sid: string; path?: string }, unknown[]];
  syno_find_by_stems: [Nas & { sid: string; folders: string[]; stems: string[] }, unknown[]];
  syno_fetch_original: [Nas & { account: string; sid: string; path: string }, string];
  syno_clear_cache: [{ host: string; account: string }, null];
  secret_get: [{ key: string }, string | null];
  secret_set: [{ key: string; value: string }, null];
  secret_delete: [{ key: string }, null];
  gtv_media_tools: [Record<string, never>, ToolsStatus];
  gtv_tools_remove: [Record<string, never>, ToolsStatus];
  gtv_file_size: [{ path: string }, number];
  gtv_tools_install: [{ onProgress: Channel }, ToolsStatus];
  gtv_probe: [{ path: string }, ProbeInfo];
  gtv_package: [{ sourcePath: string; videoId: string; recipe: PackageRecipe; onProgress: Channel }, PackageResult];
  gtv_put_file: [
    { url: string; path: string; contentType: string; extraHeaders?: Record<string, string> | null; onProgress: Channel },
    null,
  ];
  gtv_cleanup_package: [{ dir: string }, null];
};
