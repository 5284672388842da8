// A test certificate authority and server certificates, made at test time with openssl.
// Nothing here is trusted outside the test that made it.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// Makes (or reuses) a CA and a server certificate for the given names and IP addresses in dir.
// Returns { ca, cert, key } file paths.
export function makeCertificates(dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-certs-")), {
  dnsNames = ["localhost"], ips = ["127.0.0.1"],
} = {}) {
  const file = (n) => path.join(dir, n);
  const run = (...args) => execFileSync("openssl", args, { stdio: "ignore" });
  if (!fs.existsSync(file("ca.pem"))) {
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("ca.key"), "-out", file("ca.pem"),
      "-days", "2", "-subj", "/CN=Vamoli Test CA");
  }
  const san = [...dnsNames.map((n) => `DNS:${n}`), ...ips.map((ip) => `IP:${ip}`)].join(",");
  fs.writeFileSync(file("ext.cnf"), `subjectAltName=${san}\nbasicConstraints=CA:FALSE\n`);
  run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", file("server.key"), "-out", file("server.csr"), "-subj", "/CN=fake");
  run("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial",
    "-out", file("server.pem"), "-days", "2", "-extfile", file("ext.cnf"));
  return { ca: file("ca.pem"), cert: file("server.pem"), key: file("server.key"), dir };
}

// A self-signed certificate that no authority vouches for.
export function makeSelfSigned(dir = fs.mkdtempSync(path.join(os.tmpdir(), "vamoli-self-"))) {
  const file = (n) => path.join(dir, n);
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("self.key"), "-out",
    file("self.pem"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
  { stdio: "ignore" });
  return { cert: file("self.pem"), key: file("self.key"), dir };
}
