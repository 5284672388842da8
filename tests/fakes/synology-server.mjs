// The fake Synology NAS on loopback, over HTTP and HTTPS (a self-signed certificate made at
// start), both serving one unit. Prints {"http":…, "https":…, "httpPort":…, "httpsPort":…,
// "cert":…} as one line once it listens, and stops when its standard input closes.
//   node tests/fakes/synology-server.mjs [--host 127.0.0.1]
import fs from "node:fs";
import { makeSelfSigned } from "./lib/certs.mjs";
import { startFake } from "./lib/fake-http.mjs";
import { createSynology } from "./peers/synology.mjs";

const argv = process.argv.slice(2);
const hostArg = argv.indexOf("--host");
const host = hostArg >= 0 ? argv[hostArg + 1] : "127.0.0.1";
if (!host.startsWith("127.")) {
  console.error("synology-server: only loopback addresses (127.0.0.0/8)");
  process.exit(2);
}

const nas = createSynology();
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
