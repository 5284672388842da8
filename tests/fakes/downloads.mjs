#!/usr/bin/env node
// The download hosts as one loopback HTTPS listener with a test certificate authority. Prints one
// JSON line {port, ca} once it listens, then answers one JSON line per command line on standard
// input: {"cmd":"log"}, {"cmd":"events"}, {"cmd":"stats"}, {"cmd":"clear"},
// {"cmd":"fault","fault":{...}} (see lib/fake-http.mjs). Stops when standard input closes.
import fs from "node:fs";
import readline from "node:readline";
import { makeCertificates } from "./lib/certs.mjs";
import { startFake } from "./lib/fake-http.mjs";
import { downloadsPeer } from "./peers/downloads.mjs";

// Names under .localhost reach the loopback without any resolver: the tests' allow-list uses them.
const names = process.env.VAMOLI_FAKE_NAMES?.split(",") ?? [
  "vamoli.localhost", "www.vamoli.localhost", "graduella.localhost", "app.graduella.localhost",
  "storage.localhost", "bucket.storage.localhost", "cdn.localhost", "files.cdn.localhost", "other.localhost",
  "vamoli.localhost.other.localhost",
];
const certs = makeCertificates(undefined, { dnsNames: names, ips: ["127.0.0.1"] });
const peer = downloadsPeer();
const fake = await startFake({ name: "downloads", tls: certs, handler: peer.handler });

const reply = (value) => process.stdout.write(JSON.stringify(value) + "\n");
reply({ port: fake.port, ca: certs.ca });

const input = readline.createInterface({ input: process.stdin });
input.on("line", (line) => {
  const command = JSON.parse(line);
  switch (command.cmd) {
    case "log":
      return reply(fake.log.map((e) => ({ path: e.path, query: e.query, host: e.headers.host ?? "",
        referer: e.headers.referer ?? "" })));
    case "events":
      return reply(peer.events);
    case "stats":
      return reply(peer.stats());
    case "clear":
      fake.log.length = 0;
      fake.faults.length = 0;
      peer.reset();
      return reply({});
    case "fault":
      fake.addFault(command.fault);
      return reply({});
    default:
      return reply({ error: `unknown command ${command.cmd}` });
  }
});
input.on("close", async () => {
  await fake.close();
  fs.rmSync(certs.dir, { recursive: true, force: true });
  process.exit(0);
});
