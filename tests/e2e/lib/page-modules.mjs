// Bundles page modules for a suite: an entry of web/src modules built with the web UI's own Vite
// into one script that WebDriver runs in the application's page, where it leaves the entry's
// exports on window[name] for the suite's later scripts.

import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, "../../../web");

export async function bundlePageModule(entry, name) {
  const require = createRequire(path.join(webDir, "package.json"));
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  const result = await build({
    configFile: false,
    root: webDir,
    logLevel: "silent",
    // Library builds leave process.env.NODE_ENV as it is (React reads it); the page has no process.
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      target: "es2022",
      lib: { entry: path.resolve(here, entry), formats: ["iife"], name: "__pageModule", fileName: () => "page.js" },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result).output[0];
  return `${output.code}\nwindow[${JSON.stringify(name)}] = __pageModule;`;
}
