#!/usr/bin/env node
// Object storage taking presigned PUTs, as one loopback HTTPS listener with a test certificate
// authority. Prints one JSON line {port, ca} once it listens, then answers one JSON line per
// command line on standard input: {"cmd":"puts"} (the PUTs received: path, query, raw headers,
// size and SHA-256 of the body), {"cmd":"clear"}. A PUT under /deny/ is refused with 403 and an
// S3-style XML error. Stops when standard input closes.
import crypto from "node:crypto";
import { serveOverStdio } from "./lib/stdio-fake.mjs";

const puts = [];
const denial = `<?xml version="1.0" encoding="UTF-8"?><Error><Code>AccessDenied</Code><Message>Acesso negado à chave ${"é".repeat(300)}</Message></Error>`;

await serveOverStdio({
  name: "storage",
  dnsNames: ["storage.localhost", "bucket.storage.localhost"],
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
  hello: { denial },
  commands: { puts: () => puts },
  onClear: () => {
    puts.length = 0;
  },
});
