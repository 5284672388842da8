#!/usr/bin/env node
// Object storage taking presigned PUTs, as one loopback HTTPS listener with a test certificate
// authority. Prints one JSON line {port, ca} once it listens, then answers one JSON line per
// command line on standard input: {"cmd":"puts"} (the PUTs received: path, query, raw headers,
// size and SHA-256 of the body), {"cmd":"clear"}. A PUT under /deny/ is refused with 403 and an
// S3-style XML error. Stops when standard input closes.
import crypto from "node:crypto";
import fs from "node:fs";
import readline from "node:readline";
import { makeCertificates } from "./lib/certs.mjs";
import { startFake } from "./lib/fake-http.mjs";

const certs = makeCertificates(undefined, { dnsNames: ["storage.localhost", "bucket.storage.localhost"], ips: ["127.0.0.1"] });
const puts = [];
const denial = `<?xml version="1.0" encoding="UTF-8"?><Error><Code>AccessDenied</Code><Message>Acesso negado à chave ${"é".repeat(300)}</Message></Error>`;

const fake = await startFake({
  name: "storage",
  tls: certs,
  handler: (req, res, { body, url }) => {
    puts.push({
      method: req.method,
      path: url.pathname,
      query: [...url.searchParams.entries()],
      rawHeaders: req.rawHeaders,
      bytes: body.length,
      sha256: crypto.createHash("sha256").update(body).digest("hex"),
    });
    if (url.pathname.startsWith("/deny/")) {
      res.writeHead(403, { "content-type": "application/xml" });
      return res.end(denial);
    }
    res.writeHead(200, { etag: '"fake"' });
    res.end();
  },
});

const reply = (value) => process.stdout.write(JSON.stringify(value) + "\n");
reply({ port: fake.port, ca: certs.ca, denial });

readline.createInterface({ input: process.stdin }).on("line", (line) => {
  const command = JSON.parse(line);
  if (command.cmd === "puts") return reply(puts);
  if (command.cmd === "clear") {
    puts.length = 0;
    fake.log.length = 0;
    return reply({});
  }
  return reply({ error: `unknown command ${command.cmd}` });
}).on("close", async () => {
  await fake.close();
  fs.rmSync(certs.dir, { recursive: true, force: true });
  process.exit(0);
});
