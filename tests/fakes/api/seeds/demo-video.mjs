// The sandbox's playable video: a 3-second HLS package (one 360p rendition, H.264 and AAC in MPEG-TS
// segments) checked in beside the fakes, stored as the objects that the demo videos' addresses
// name, so the detail window really plays something.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

// A path, not new URL(…, import.meta.url): Vite rewrites that form into an address of its own.
const here = path.dirname(fileURLToPath(import.meta.url));
const PACKAGE_DIR = path.join(here, "../media/demo-hls");
export const DEMO_HLS_KEY = "graduellatv/demo";

const TYPES = { m3u8: "application/vnd.apple.mpegurl", ts: "video/mp2t" };

function filesOf(dir, prefix = "") {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesOf(path.join(dir, entry.name), `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`],
  );
}

export function demoVideoSeed(world) {
  for (const rel of filesOf(PACKAGE_DIR)) {
    const type = TYPES[rel.slice(rel.lastIndexOf(".") + 1)] ?? "application/octet-stream";
    world.objects.set(`${DEMO_HLS_KEY}/${rel}`, { bytes: new Uint8Array(fs.readFileSync(path.join(PACKAGE_DIR, rel))), type });
  }
}
