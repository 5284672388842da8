// The update feed on the content-delivery network: latest.json and the packages it names. The
// packages are made at test time (a gzip-compressed tar holding the program as "vamoli-uploader")
// and signed with the test key (tests/fakes/keys/e2e.key) by Debian's minisign, with the trusted
// comment "version:<version>" that the application requires.
//
// Routes:
//   GET  /uploader-updates/latest.json            the feed last published (404 before any)
//   GET  /uploader-updates/<file>                 a published package (no Content-Length when
//                                                  published with chunked: true)
//   POST /__updates/publish {version, program, notes?, pub_date?, tamper?, chunked?}
//        program is the text of the executable; tamper "package" serves other bytes than those
//        signed, tamper "comment" changes the signed trusted comment. Answers the feed.
//   POST /__updates/clear                         withdraws the feed

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const TEST_KEY = path.resolve(here, "../keys/e2e.key");
export const PLATFORM = "linux-x86_64";

// Packs and signs one program; answers the package bytes and the text of its signature file.
export function makeSignedPackage({ version, program, keyFile = TEST_KEY }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-update-"));
  try {
    fs.writeFileSync(path.join(dir, "vamoli-uploader"), program, { mode: 0o755 });
    const file = path.join(dir, "package.tar.gz");
    execFileSync("tar", ["-czf", file, "-C", dir, "vamoli-uploader"]);
    execFileSync("minisign", ["-S", "-q", "-s", keyFile, "-m", file, "-t", `version:${version}`], { stdio: ["ignore", "ignore", "pipe"] });
    return { bytes: fs.readFileSync(file), signature: fs.readFileSync(`${file}.minisig`, "utf8") };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function tampered(made, tamper) {
  if (tamper === "package") {
    const bytes = Buffer.from(made.bytes);
    bytes[bytes.length - 9] ^= 0xff;  // inside the gzip trailer: still a whole file, other bytes
    return { ...made, bytes };
  }
  if (tamper === "comment") {
    return { ...made, signature: made.signature.replace(/^trusted comment: (.*)$/m, "trusted comment: $1 tampered") };
  }
  return made;
}

export default function updateFeedPeer() {
  const state = { feed: null, packages: new Map() };

  function publish(base, request) {
    const { version, program, notes, pub_date: date, tamper, chunked } = request;
    const name = `vamoli-uploader-${version}-${PLATFORM}.tar.gz`;
    const made = tampered(makeSignedPackage({ version, program }), tamper);
    state.packages.set(name, { bytes: made.bytes, chunked: chunked === true });
    state.feed = {
      version,
      ...(notes !== undefined ? { notes } : {}),
      ...(date !== undefined ? { pub_date: date } : {}),
      platforms: { [PLATFORM]: { url: `${base}/uploader-updates/${name}`, signature: made.signature } },
    };
    return state.feed;
  }

  async function handler(req, res, { body, url }) {
    const send = (status, value, type = "application/json") => {
      const text = typeof value === "string" ? value : JSON.stringify(value);
      res.writeHead(status, { "content-type": type, "content-length": Buffer.byteLength(text) });
      res.end(text);
    };
    const p = url.pathname;
    if (req.method === "POST" && p === "/__updates/publish") {
      return send(200, publish(`http://${req.headers.host}`, JSON.parse(body.toString("utf8"))));
    }
    if (req.method === "POST" && p === "/__updates/clear") {
      state.feed = null;
      state.packages.clear();
      return send(200, {});
    }
    if (p === "/uploader-updates/latest.json" && state.feed) return send(200, state.feed);
    const m = p.match(/^\/uploader-updates\/([^/]+)$/);
    const pkg = m && state.packages.get(m[1]);
    if (pkg) {
      res.writeHead(200, {
        "content-type": "application/gzip",
        ...(pkg.chunked ? {} : { "content-length": pkg.bytes.length }),
      });
      // Several writes, so the application sees several blocks.
      for (let i = 0; i < pkg.bytes.length; i += 16384) res.write(pkg.bytes.subarray(i, i + 16384));
      return res.end();
    }
    send(404, "not found", "text/plain");
  }

  return { handler, state, publish };
}
