// A Synology DSM FileStation API as the NAS client uses it: sign-in and sign-out (auth.cgi), share
// and folder listings, the asynchronous search with its tasks, and downloads (entry.cgi). Errors
// come as DSM envelopes {"success":false,"error":{"code":N}} with HTTP 200, as a real unit sends
// them. Tests script it through POST /__nas/script and read its state at GET /__nas/state; these
// control requests are kept out of the request log.

import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { sendJson } from "../lib/fake-http.mjs";

const ok = (res, data) => sendJson(res, 200, data === undefined ? { success: true } : { success: true, data });
const fail = (res, code) => sendJson(res, 200, { success: false, error: { code } });

// The default unit: one account, two shares and a few originals.
export function defaultScript() {
  return {
    accounts: {
      admin: { password: "segredo" },
      desativada: { password: "x", disabled: true },
      dupla: { password: "x", otp: true },
    },
    // NAS path -> size in bytes (the content is generated from the path), { content }, or
    // { file } (a local file served as it is on disk).
    files: {
      "/photo/2024/IMG_0001.CR3": 1500,
      "/photo/2024/IMG_0001.jpg": 700,
      "/photo/2024/img_0002.JPG": 300,
      "/photo/2024/IMG_0001.mov": 900,
      "/photo/2024/IMG_0001": 10,
      "/photo/2025/IMG_0001.CR3": 1600,
      "/backup/old/IMG_0003.nef": 50,
    },
    folders: ["/photo", "/photo/2024", "/photo/2025", "/photo/vazia", "/backup", "/backup/old"],
    // Raw listing items by folder path ("" for the shares), replacing the generated ones.
    listings: {},
    search: {
      polls: {},      // folder -> polls until finished (default 1; -1 never finishes)
      finished: {},   // folder -> "absent" | "string": how the results answer shows `finished`
      noTask: [],     // folders whose search starts without a task identifier
    },
    download: {
      refuse: null,        // { code } answers a JSON error envelope, { success: true } a success one
      cutAfterBytes: null, // drop the connection after this many body bytes
    },
    expireAfter: null,     // a session expires after this many requests
  };
}

// The generated content of a file: bytes that depend on its path.
export function fileContent(path, size) {
  const out = Buffer.alloc(size);
  const seed = crypto.createHash("sha256").update(path).digest();
  for (let i = 0; i < size; i++) out[i] = seed[i % seed.length] ^ (i & 0xff);
  return out;
}

const nameOf = (p) => p.slice(p.lastIndexOf("/") + 1);

/**
 * What a local folder adds to a script when it is served at nasPath: its files as { file }
 * entries and every folder on the way (the share included), as the NAS would list them.
 */
export function mountFolder(nasPath, localDir) {
  const files = {};
  const folders = [];
  for (let at = nasPath; at !== "/" && at !== ""; at = parentOf(at)) folders.unshift(at);
  const walk = (local, nas) => {
    for (const entry of fs.readdirSync(local, { withFileTypes: true })) {
      const l = path.join(local, entry.name);
      const n = `${nas}/${entry.name}`;
      if (entry.isDirectory()) {
        folders.push(n);
        walk(l, n);
      } else if (entry.isFile()) {
        files[n] = { file: l };
      }
    }
  };
  walk(localDir, nasPath);
  return { files, folders };
}
const parentOf = (p) => p.slice(0, p.lastIndexOf("/")) || "/";

export function createSynology(initial = {}) {
  let script;
  let sessions;   // sid -> { account, requests }
  let tasks;      // taskid -> { folder, pattern, polls, cleaned }
  let nextTask;
  const reset = (over = {}) => {
    script = { ...defaultScript(), ...over };
    sessions = new Map();
    tasks = new Map();
    nextTask = 1;
  };
  reset(initial);

  const content = (path) => {
    const spec = script.files[path];
    if (spec === undefined) return null;
    if (typeof spec === "number") return fileContent(path, spec);
    return spec.file ? fs.readFileSync(spec.file) : Buffer.from(spec.content ?? "");
  };
  const folderExists = (p) => script.folders.includes(p);

  // The session of a request: its account, or the DSM code of why there is none.
  function session(params) {
    const sid = params.get("_sid");
    const s = sid && sessions.get(sid);
    if (!s) return { code: 119 };
    s.requests++;
    if (script.expireAfter != null && s.requests > script.expireAfter) {
      sessions.delete(sid);
      return { code: 119 };
    }
    return { account: s.account };
  }

  function auth(res, params) {
    const method = params.get("method");
    if (params.get("api") !== "SYNO.API.Auth") return fail(res, 102);
    if (method === "login") {
      const account = script.accounts[params.get("account")];
      if (!account || account.password !== params.get("passwd")) return fail(res, 400);
      if (account.disabled) return fail(res, 401);
      if (account.otp) return fail(res, 403);
      const sid = crypto.randomBytes(12).toString("hex");
      sessions.set(sid, { account: params.get("account"), requests: 0 });
      return ok(res, { sid });
    }
    if (method === "logout") {
      sessions.delete(params.get("_sid"));
      return ok(res);
    }
    return fail(res, 103);
  }

  function list(res, params) {
    const method = params.get("method");
    if (method === "list_share") {
      if (script.listings[""]) return ok(res, { shares: script.listings[""], total: script.listings[""].length });
      const shares = script.folders.filter((f) => parentOf(f) === "/")
        .map((p) => ({ isdir: true, name: nameOf(p), path: p }));
      return ok(res, { shares, offset: 0, total: shares.length });
    }
    if (method === "list") {
      const folder = params.get("folder_path");
      if (script.listings[folder]) return ok(res, { files: script.listings[folder], total: script.listings[folder].length });
      if (!folderExists(folder)) return fail(res, 408);
      const files = script.folders.filter((f) => parentOf(f) === folder)
        .map((p) => ({ isdir: true, name: nameOf(p), path: p }));
      if (params.get("filetype") !== "dir") {
        for (const p of Object.keys(script.files)) if (parentOf(p) === folder) files.push({ isdir: false, name: nameOf(p), path: p });
      }
      return ok(res, { files, offset: 0, total: files.length });
    }
    return fail(res, 103);
  }

  // A file matches when its name holds one of the pattern's words, in any letter case.
  function matches(task) {
    const words = task.pattern.toLowerCase().split(" ").filter(Boolean);
    return Object.keys(script.files)
      .filter((p) => p.startsWith(task.folder + "/"))
      .filter((p) => words.some((w) => nameOf(p).toLowerCase().includes(w)))
      .sort();
  }

  function search(res, params) {
    const method = params.get("method");
    if (method === "start") {
      const folder = params.get("folder_path");
      if (!folderExists(folder)) return fail(res, 408);
      if (script.search.noTask.includes(folder)) return ok(res, {});
      const taskid = `FileStation_${String(nextTask++).padStart(4, "0")}`;
      tasks.set(taskid, { folder, pattern: params.get("pattern") ?? "", polls: 0, cleaned: false });
      return ok(res, { taskid });
    }
    const task = tasks.get(params.get("taskid"));
    if (method === "list") {
      if (!task || task.cleaned) return fail(res, 599);
      task.polls++;
      const need = script.search.polls[task.folder] ?? 1;
      const finished = need >= 0 && task.polls >= need;
      // Each poll answers from offset 0: an unfinished task has found a growing share of its files.
      const all = matches(task);
      const found = finished ? all : all.slice(0, need < 0 ? Math.min(all.length, task.polls) : Math.ceil(all.length * task.polls / need));
      const files = found.map((p) => ({ isdir: false, name: nameOf(p), path: p, additional: { size: content(p).length } }));
      const data = { files, offset: 0, total: files.length };
      const mode = script.search.finished[task.folder];
      if (mode === "string") data.finished = String(finished);
      else if (mode !== "absent") data.finished = finished;
      return ok(res, data);
    }
    if (method === "clean") {
      if (task) task.cleaned = true;
      return ok(res);
    }
    return fail(res, 103);
  }

  function download(res, params) {
    const refuse = script.download.refuse;
    if (refuse) return refuse.success ? ok(res, {}) : fail(res, refuse.code ?? 408);
    const bytes = content(params.get("path"));
    if (!bytes) return fail(res, 408);
    res.writeHead(200, {
      "content-type": "application/octet-stream",
      "content-length": bytes.length,
      "content-disposition": `attachment; filename="${encodeURIComponent(nameOf(params.get("path")))}"`,
    });
    const cut = script.download.cutAfterBytes;
    if (cut != null) {
      res.write(bytes.subarray(0, cut));
      return setTimeout(() => res.socket?.destroy(), 50);
    }
    return res.end(bytes);
  }

  function control(req, res, url, body) {
    if (url.pathname === "/__nas/script" && req.method === "POST") {
      const over = JSON.parse(body.toString("utf8") || "{}");
      for (const [k, v] of Object.entries(over)) {
        script[k] = v && typeof v === "object" && !Array.isArray(v) && k !== "files" && k !== "listings" && k !== "accounts"
          ? { ...script[k], ...v } : v;
      }
      return sendJson(res, 200, script);
    }
    if (url.pathname === "/__nas/reset" && req.method === "POST") {
      reset();
      return sendJson(res, 200, script);
    }
    if (url.pathname === "/__nas/expire" && req.method === "POST") {
      sessions.clear();
      return sendJson(res, 200, {});
    }
    if (url.pathname === "/__nas/state") {
      return sendJson(res, 200, {
        sessions: [...sessions.values()].map((s) => s.account),
        tasks: Object.fromEntries([...tasks].map(([id, t]) => [id, t])),
      });
    }
    res.writeHead(404);
    return res.end();
  }

  async function handler(req, res, { body, url, entry, log }) {
    if (url.pathname.startsWith("/__nas/")) {
      log.splice(log.indexOf(entry), 1);
      return control(req, res, url, body);
    }
    // Parameters come in the query (GET) or a form body (POST), as a DSM unit accepts them.
    const params = req.method === "POST" ? new URLSearchParams(body.toString("utf8")) : url.searchParams;
    if (url.pathname === "/webapi/auth.cgi") return auth(res, params);
    if (url.pathname !== "/webapi/entry.cgi") {
      res.writeHead(404, { "content-type": "text/html" });
      return res.end("<html><body>404 Not Found</body></html>");
    }
    const api = params.get("api");
    const known = ["SYNO.FileStation.List", "SYNO.FileStation.Search", "SYNO.FileStation.Download"];
    if (!known.includes(api)) return fail(res, 102);
    const s = session(params);
    if (s.code) return fail(res, s.code);
    if (api === "SYNO.FileStation.List") return list(res, params);
    if (api === "SYNO.FileStation.Search") return search(res, params);
    return download(res, params);
  }

  return { handler, reset, get script() { return script; }, tasks: () => tasks, sessions: () => sessions };
}
