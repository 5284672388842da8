// The content-delivery network as the video-tools installer reads it: the manifest at
// /uploader-tools/manifest.json and the packages beside it.
//
// Routes:
//   /uploader-tools/manifest.json  the manifest text last set (404 when none)
//   /pkg/NAME[?chunked=1]          the file NAME of the package folder; without Content-Length when chunked
//   /huge                          announces 500 MiB, sends 16 bytes, then drops the connection
//   /stream/N                      N bytes without a Content-Length
//   /status/CODE                   that status with a short body
//   /to?location=URL               one redirect (302) to URL

import fs from "node:fs";
import path from "node:path";

const CHUNK = 64 * 1024;

async function writeZeros(res, size) {
  const block = Buffer.alloc(CHUNK);
  let sent = 0;
  while (sent < size && !res.destroyed) {
    const n = Math.min(CHUNK, size - sent);
    const ok = res.write(n === CHUNK ? block : block.subarray(0, n));
    sent += n;
    if (!ok) await new Promise((resolve) => res.once("drain", resolve));
  }
}

export function toolsCdnPeer() {
  const state = { manifest: null, root: null };

  async function handler(req, res, { url }) {
    const p = url.pathname;
    let m;
    if (p === "/uploader-tools/manifest.json" && state.manifest !== null) {
      res.writeHead(200, { "content-type": "application/json" });
      return res.end(state.manifest);
    }
    if ((m = p.match(/^\/pkg\/([^/]+)$/)) && state.root) {
      const file = path.join(state.root, path.basename(m[1]));
      if (fs.existsSync(file)) {
        const body = fs.readFileSync(file);
        const headers = { "content-type": "application/zip" };
        if (url.searchParams.get("chunked") !== "1") headers["content-length"] = body.length;
        res.writeHead(200, headers);
        // Several writes, so the client sees several blocks.
        for (let i = 0; i < body.length; i += 4096) res.write(body.subarray(i, i + 4096));
        return res.end();
      }
    }
    if (p === "/huge") {
      res.writeHead(200, { "content-type": "application/zip", "content-length": 500 * 1024 * 1024 });
      res.write(Buffer.alloc(16));
      return setTimeout(() => res.socket?.destroy(), 50);
    }
    if ((m = p.match(/^\/stream\/(\d+)$/))) {
      res.writeHead(200, { "content-type": "application/zip" });
      await writeZeros(res, Number(m[1]));
      return res.end();
    }
    if ((m = p.match(/^\/status\/(\d+)$/))) {
      const body = `status ${m[1]}`;
      res.writeHead(Number(m[1]), { "content-type": "text/plain", "content-length": body.length });
      return res.end(body);
    }
    if (p === "/to") {
      res.writeHead(302, { location: url.searchParams.get("location"), "content-length": 0 });
      return res.end();
    }
    res.writeHead(404, { "content-type": "text/plain", "content-length": 9 });
    res.end("not found");
  }

  return { handler, state };
}
