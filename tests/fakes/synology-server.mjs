// The fake Synology NAS on loopback, over HTTP and HTTPS (a self-signed certificate made at
// start), both serving one unit. Prints {"http":…, "https":…, "httpPort":…, "httpsPort":…,
// "cert":…} as one line once it listens, and stops when its standard input closes.
//   node tests/fakes/synology-server.mjs [--host 127.0.0.1] [--serve NAS-PATH=LOCAL-FOLDER]…
//                                         [--account NAME:PASSWORD]…
// --serve makes a unit that holds only the given local folders (files as they are on disk, read
// at each request), at the given NAS paths; --account replaces the test accounts.
import fs from "node:fs";
import { makeSelfSigned } from "./lib/certs.mjs";
import { startFake } from "./lib/fake-http.mjs";
import { createSynology, mountFolder } from "./peers/synology.mjs";

const argv = process.argv.slice(2);
let host = "127.0.0.1";
const mounts = [];
const accounts = {};
for (let i = 0; i < argv.length; i++) {
  const value = argv[++i];
  if (value === undefined) throw new Error(`${argv[i - 1]} needs a value`);
  if (argv[i - 1] === "--host") host = value;
  else if (argv[i - 1] === "--serve") mounts.push(value.split("="));
  else if (argv[i - 1] === "--account") accounts[value.slice(0, value.indexOf(":"))] = { password: value.slice(value.indexOf(":") + 1) };
  else throw new Error(`unknown argument ${argv[i - 1]}`);
}
if (!host.startsWith("127.")) {
  console.error("synology-server: only loopback addresses (127.0.0.0/8)");
  process.exit(2);
}

const script = {};
if (mounts.length > 0) {
  script.files = {};
  script.folders = [];
  for (const [nasPath, local] of mounts) {
    const mounted = mountFolder(nasPath, local);
    Object.assign(script.files, mounted.files);
    for (const f of mounted.folders) if (!script.folders.includes(f)) script.folders.push(f);
  }
}
if (Object.keys(accounts).length > 0) script.accounts = accounts;
const nas = createSynology(script);
const tls = makeSelfSigned();
const plain = await startFake({ name: "synology", host, handler: nas.handler });
const secure = await startFake({ name: "synology-tls", host, tls, handler: nas.handler });

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await Promise.all([plain.close(), secure.close()]);
  fs.rmSync(tls.dir, { recursive: true, force: true });
  process.exit(0);
}
process.stdin.on("end", stop);
process.stdin.on("close", stop);
process.stdin.resume();
process.on("SIGTERM", stop);

process.stdout.write(JSON.stringify({
  http: plain.base, https: secure.base, httpPort: plain.port, httpsPort: secure.port, cert: tls.cert,
}) + "\n");
