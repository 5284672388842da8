#!/usr/bin/env node
// The video-tools CDN as one loopback HTTPS listener with a test certificate authority. Prints one
// JSON line {port, ca} once it listens, then answers one JSON line per command line on standard
// input: {"cmd":"manifest","text":...}, {"cmd":"root","dir":...}, {"cmd":"log"}, {"cmd":"clear"},
// {"cmd":"fault","fault":{...}} (see lib/fake-http.mjs). Stops when standard input closes.
import fs from "node:fs";
import readline from "node:readline";
import { makeCertificates } from "./lib/certs.mjs";
import { startFake } from "./lib/fake-http.mjs";
import { toolsCdnPeer } from "./peers/tools-cdn.mjs";

// Names under .localhost reach the loopback without any resolver.
const certs = makeCertificates(undefined, { dnsNames: ["cdn.localhost", "other.localhost"], ips: ["127.0.0.1"] });
const peer = toolsCdnPeer();
const fake = await startFake({ name: "tools-cdn", tls: certs, handler: peer.handler });

const reply = (value) => process.stdout.write(JSON.stringify(value) + "\n");
reply({ port: fake.port, ca: certs.ca });

const input = readline.createInterface({ input: process.stdin });
input.on("line", (line) => {
  const command = JSON.parse(line);
  switch (command.cmd) {
    case "manifest":
      peer.state.manifest = command.text ?? null;
      return reply({});
    case "root":
      peer.state.root = command.dir;
      return reply({});
    case "log":
      return reply(fake.log.map((e) => ({ path: e.path, host: e.headers.host ?? "" })));
    case "clear":
      fake.log.length = 0;
      fake.faults.length = 0;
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
