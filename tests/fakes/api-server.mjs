#!/usr/bin/env node
// The fake business API as its own process, on the e2e profile's hosts: the four API tiers
// (127.0.0.11-14:18080), the dashboard (127.0.0.15:18080), the streaming API (127.0.0.16:18080),
// object storage (https on 127.0.0.18:18080, with a test certificate authority made at start), the
// speed-test service (127.0.0.19:18080, api/speedtest.mjs) and the pictures' CDN host (https on
// fotos.cdn.localhost:18443, that is 127.0.0.1, same authority).
//
//   node tests/fakes/api-server.mjs [--seed demo|empty] [--control HOST:PORT] [--now ISO-TIME]
//                                   [--ephemeral] [--no-storage] [--discard-uploads]
//
// --ephemeral listens on free ports of 127.0.0.1 instead (for tests that run side by side; the
// e2e binary reaches only the profile's addresses). Once everything listens, one JSON line goes to
// standard output: {"control": URL, "listeners": {tier: base URL}, "ca": PEM file or null,
// "seed": NAME}. The process ends when its standard input closes. The control API is described
// in api/core.mjs and tests/fakes/README.md. --discard-uploads keeps only the sizes of uploaded
// photos, not their bytes (for benchmarks that send gigabytes).

import { pathToFileURL } from "node:url";
import { createFakeApi } from "./api/core.mjs";
import { listenFakeApi } from "./api/listen.mjs";

export function parseArgs(argv) {
  const options = { seed: "demo", control: { host: "127.0.0.1", port: 0 }, ephemeral: false, storage: true, now: undefined, discardUploads: false };
  for (let i = 0; i < argv.length; i++) {
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
      return argv[++i];
    };
    switch (argv[i]) {
      case "--seed":
        options.seed = value();
        break;
      case "--control": {
        const [host, port] = value().split(":");
        options.control = { host, port: Number(port ?? 0) };
        break;
      }
      case "--now":
        options.now = Date.parse(value());
        if (Number.isNaN(options.now)) throw new Error("--now needs an ISO time");
        break;
      case "--ephemeral":
        options.ephemeral = true;
        break;
      case "--no-storage":
        options.storage = false;
        break;
      case "--discard-uploads":
        options.discardUploads = true;
        break;
      default:
        throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  return options;
}

export async function startApiServer(options) {
  const api = createFakeApi({ seed: options.seed, now: options.now });
  api.world.discardUploads = options.discardUploads;
  // Without storage there is no test certificate authority: the HTTPS hosts stay off.
  const tiers = Object.keys(api.bases).filter((t) => options.storage || (t !== "storage" && t !== "midia"));
  if (options.ephemeral) {
    for (const tier of tiers) api.bases[tier] = `${new URL(api.bases[tier]).protocol}//127.0.0.1:0`;
  }
  const running = await listenFakeApi(api, { control: options.control, tiers });
  return { api, ...running };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const options = parseArgs(process.argv.slice(2));
  const running = await startApiServer(options);
  process.stdout.write(JSON.stringify({ control: running.control, listeners: running.listeners, ca: running.ca, seed: options.seed }) + "\n");
  const stop = () => running.close().then(() => process.exit(0));
  process.stdin.on("end", stop);
  process.on("SIGTERM", stop);
  process.stdin.resume();
}
