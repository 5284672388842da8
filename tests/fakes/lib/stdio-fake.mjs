// One loopback HTTPS fake run as the child process of a native test (tests/support/fake_process.h):
// a test certificate authority for the given names, a hello line {port, ca, ...hello} on standard
// output once it listens, then one JSON reply line per JSON command line on standard input. Every
// such fake also takes {"cmd":"clear"} (empties the log and the faults, then runs onClear) and
// {"cmd":"fault","fault":{...}} (see fake-http.mjs). It stops, removing its certificates, when
// standard input closes.
import fs from "node:fs";
import readline from "node:readline";
import { makeCertificates } from "./certs.mjs";
import { startFake } from "./fake-http.mjs";

// commands: {name: (command, fake) => reply value}; names under .localhost reach the loopback
// without any resolver.
export async function serveOverStdio({ name, dnsNames, handler, hello = {}, commands = {}, onClear = () => {} }) {
  const certs = makeCertificates(undefined, { dnsNames, ips: ["127.0.0.1"] });
  const fake = await startFake({ name, tls: certs, handler });

  const reply = (value) => process.stdout.write(JSON.stringify(value) + "\n");
  reply({ port: fake.port, ca: certs.ca, ...hello });

  const common = {
    clear: () => {
      fake.log.length = 0;
      fake.faults.length = 0;
      onClear();
      return {};
    },
    fault: (command) => {
      fake.addFault(command.fault);
      return {};
    },
  };
  const input = readline.createInterface({ input: process.stdin });
  input.on("line", (line) => {
    const command = JSON.parse(line);
    const run = Object.hasOwn(commands, command.cmd) ? commands[command.cmd] : common[command.cmd];
    reply(run ? run(command, fake) : { error: `unknown command ${command.cmd}` });
  });
  input.on("close", async () => {
    await fake.close();
    fs.rmSync(certs.dir, { recursive: true, force: true });
    process.exit(0);
  });
  return fake;
}
