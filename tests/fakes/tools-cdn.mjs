#!/usr/bin/env node
// The video-tools CDN as one loopback HTTPS listener with a test certificate authority. Prints one
// JSON line {port, ca} once it listens, then answers one JSON line per command line on standard
// input: {"cmd":"manifest","text":...}, {"cmd":"root","dir":...}, {"cmd":"log"}, {"cmd":"clear"},
// {"cmd":"fault","fault":{...}} (see lib/fake-http.mjs). Stops when standard input closes.
import { serveOverStdio } from "./lib/stdio-fake.mjs";
import { toolsCdnPeer } from "./peers/tools-cdn.mjs";

const peer = toolsCdnPeer();
await serveOverStdio({
  name: "tools-cdn",
  dnsNames: ["cdn.localhost", "other.localhost"],
  handler: peer.handler,
  commands: {
    manifest: (command) => {
      peer.state.manifest = command.text ?? null;
      return {};
    },
    root: (command) => {
      peer.state.root = command.dir;
      return {};
    },
    log: (_, fake) => fake.log.map((e) => ({ path: e.path, host: e.headers.host ?? "" })),
  },
});
