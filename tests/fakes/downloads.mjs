#!/usr/bin/env node
// The download hosts as one loopback HTTPS listener with a test certificate authority. Prints one
// JSON line {port, ca} once it listens, then answers one JSON line per command line on standard
// input: {"cmd":"log"}, {"cmd":"events"}, {"cmd":"stats"}, {"cmd":"clear"},
// {"cmd":"fault","fault":{...}} (see lib/fake-http.mjs). Stops when standard input closes.
import { serveOverStdio } from "./lib/stdio-fake.mjs";
import { downloadsPeer } from "./peers/downloads.mjs";

// Names under .localhost reach the loopback without any resolver: the tests' allow-list uses them.
const names = process.env.VAMOLI_FAKE_NAMES?.split(",") ?? [
  "vamoli.localhost", "www.vamoli.localhost", "graduella.localhost", "app.graduella.localhost",
  "storage.localhost", "bucket.storage.localhost", "cdn.localhost", "files.cdn.localhost", "other.localhost",
  "vamoli.localhost.other.localhost",
];
const peer = downloadsPeer();
await serveOverStdio({
  name: "downloads",
  dnsNames: names,
  handler: peer.handler,
  commands: {
    log: (_, fake) => fake.log.map((e) => ({ path: e.path, query: e.query, host: e.headers.host ?? "",
      referer: e.headers.referer ?? "" })),
    events: () => peer.events,
    stats: () => peer.stats(),
  },
  onClear: () => peer.reset(),
});
