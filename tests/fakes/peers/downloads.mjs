// The file hosts that downloads fetch from (the business's web hosts, object storage, the CDN):
// plain GETs of photos and files, redirect chains, statuses, announced lengths and broken bodies.
//
// Routes (every one may take ?delay=MS before the head, and ?active=N to hold the head until N
// requests are being answered at once, at most 10 s, so that tests of concurrency need no timing):
//   /file/NAME?size=N[&chunked=1][&seed=S]  N bytes of a pattern; without Content-Length when chunked
//   /hop/K/REST                              K relative redirects (302), then the answer of /REST
//   /to?location=URL[&status=302]            one redirect to URL
//   /status/CODE                             that status with a short body
//   /declare/N                               announces N bytes, sends 16, then drops the connection
//   /cut/N                                   announces N bytes, sends half, then drops the connection
//
// Besides the request log, the handler keeps an ordered list of events ("start PATH", "sent PATH"
// once a file's body is written, "end PATH") and the largest number of requests it was answering
// at once.

const CHUNK = 64 * 1024;

// Byte i of a file with the given seed; the C++ tests compute the same pattern.
export function patternByte(i, seed) {
  return (i * 31 + seed * 7 + (i >>> 11)) & 0xff;
}

function patternChunk(offset, length, seed) {
  const out = Buffer.allocUnsafe(length);
  for (let i = 0; i < length; i++) out[i] = patternByte(offset + i, seed);
  return out;
}

// Pattern blocks are cached per seed for the first 4 MiB; past that, whole blocks repeat the
// first 4 MiB, so large bodies cost little CPU (tests check the content of small files only).
const CACHED = 64 * CHUNK;
function makeBlockCache() {
  const cache = new Map();
  return (offset, length, seed) => {
    if (length !== CHUNK || offset % CHUNK !== 0) return patternChunk(offset, length, seed);
    const key = `${seed}:${offset % CACHED}`;
    if (!cache.has(key)) cache.set(key, patternChunk(offset % CACHED, length, seed));
    return cache.get(key);
  };
}

async function writeBody(res, size, seed, chunkFor) {
  let sent = 0;
  while (sent < size) {
    const n = Math.min(CHUNK, size - sent);
    const ok = res.write(chunkFor(sent, n, seed));
    sent += n;
    if (!ok) await new Promise((resolve) => res.once("drain", resolve));
    if (res.destroyed) return;
  }
}

export function downloadsPeer() {
  const events = [];
  let active = 0;
  let maxActive = 0;
  // Requests held until N are being answered at once. Each is let go as soon as the count has
  // reached its N: the first one let go may well end before the others look again.
  const holds = new Set();
  const releaseHolds = () => {
    for (const hold of holds) {
      if (active >= hold.wanted) {
        holds.delete(hold);
        hold.release();
      }
    }
  };
  const chunkFor = makeBlockCache();

  async function handler(req, res, { url }) {
    const path = url.pathname;
    events.push(`start ${path}`);
    active++;
    maxActive = Math.max(maxActive, active);
    releaseHolds();
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      active--;
      events.push(`end ${path}`);
    };
    res.on("close", end);
    res.on("finish", end);

    const wanted = Number(url.searchParams.get("active") ?? 0);
    if (wanted > 0) {
      await new Promise((release) => {
        const hold = { wanted, release };
        holds.add(hold);
        releaseHolds();
        setTimeout(() => holds.delete(hold) && release(), 10_000);
      });
    }
    const delay = Number(url.searchParams.get("delay") ?? 0);
    if (delay > 0) await new Promise((r) => setTimeout(r, delay));
    return route(path, url, req, res);
  }

  async function route(path, url, req, res) {
    let m;
    if ((m = path.match(/^\/hop\/(\d+)(\/.*)$/))) {
      const k = Number(m[1]);
      if (k === 0) return route(m[2], url, req, res);
      res.writeHead(302, { location: `/hop/${k - 1}${m[2]}${url.search}`, "content-length": 0 });
      return res.end();
    }
    if ((m = path.match(/^\/file\/(.+)$/))) {
      const size = Number(url.searchParams.get("size") ?? 0);
      const seed = Number(url.searchParams.get("seed") ?? 0);
      const headers = { "content-type": "application/octet-stream" };
      if (url.searchParams.get("chunked") !== "1") headers["content-length"] = size;
      res.writeHead(200, headers);
      await writeBody(res, size, seed, chunkFor);
      // Logged before the answer ends: "finish" may come after the client has read the whole body
      // and already asked for its next file.
      events.push(`sent ${path}`);
      return res.end();
    }
    if (path === "/to") {
      res.writeHead(Number(url.searchParams.get("status") ?? 302), {
        location: url.searchParams.get("location"), "content-length": 0,
      });
      return res.end();
    }
    if ((m = path.match(/^\/status\/(\d+)$/))) {
      const body = `status ${m[1]}`;
      res.writeHead(Number(m[1]), { "content-type": "text/plain", "content-length": body.length });
      return res.end(body);
    }
    if ((m = path.match(/^\/(declare|cut)\/(\d+)$/))) {
      const size = Number(m[2]);
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": size });
      const sent = m[1] === "declare" ? 16 : Math.floor(size / 2);
      await writeBody(res, sent, 0, chunkFor);
      // Drop the connection once what was written has left.
      return setTimeout(() => res.socket?.destroy(), 50);
    }
    res.writeHead(404, { "content-type": "text/plain", "content-length": 9 });
    res.end("not found");
  }

  return {
    handler,
    events,
    stats: () => ({ maxActive, active }),
    reset: () => {
      events.length = 0;
      maxActive = active;
    },
  };
}
