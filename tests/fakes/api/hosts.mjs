// The addresses the e2e profile gives the business's hosts (config/deploy/e2e.json): the four API
// tiers, the dashboard site that serves avatars, the object storage of presigned uploads, and a
// CDN host for the pictures the page downloads into its preview cache (the download allow-list
// takes only HTTPS hosts under the profile's CDN domain, and names under .localhost reach the
// loopback without a resolver).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

// A path, not new URL(…, import.meta.url): Vite rewrites that form into an address of its own.
const here = path.dirname(fileURLToPath(import.meta.url));
const profile = JSON.parse(fs.readFileSync(path.join(here, "../../../config/deploy/e2e.json"), "utf8"));

export const TIERS = ["tier1", "tier2", "tier3", "tier4", "dashboard", "storage", "streaming", "speedtest", "midia"];

/** name → base URL without a trailing slash. */
export const E2E_BASES = Object.freeze({
  tier1: profile.tier1,
  tier2: profile.tier2,
  tier3: profile.tier3,
  tier4: profile.tier4,
  dashboard: profile.dashboard,
  storage: `https://${profile.objectStorageRegional}`,
  streaming: profile.streamingApi,
  speedtest: profile.speedTest,
  midia: `https://fotos.${profile.cdnProvider}:18443`,
});
