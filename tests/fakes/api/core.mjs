// The fake business API apart from any transport: one world, the route modules, the session and
// tenant checks, scripted faults and the request log of every tier. The two adapters (listen.mjs,
// loopback listeners; inprocess.mjs, a fetch for Vitest) hand it normalised requests and carry out
// the outcome it answers: an answer, or a refused, closed or hanging connection.

import { STATUS_CODES } from "node:http";
import { E2E_BASES, TIERS } from "./hosts.mjs";
import { isAnswer, json, raw } from "./routes/common.mjs";
import { conviteRoutes, conviteSwitch } from "./routes/convites.mjs";
import { kanbanRoutes } from "./routes/kanban.mjs";
import { mediaRoutes } from "./routes/media.mjs";
import { galleryRoutes, setFacial } from "./routes/galleries.mjs";
import { fotoPresetRoutes } from "./routes/fotoPresets.mjs";
import { driveQr, membershipRoutes } from "./routes/membership.mjs";
import { studioRoutes } from "./routes/studio.mjs";
import { settingsRoutes } from "./routes/settings.mjs";
import { createSpeedTestState, speedTestView } from "./speedtest.mjs";
import { uploadRoutes } from "./routes/uploads.mjs";
import { videoRoutes } from "./routes/video.mjs";
import { COLLECTIONS, createWorld, openSession } from "./world.mjs";

// The invitations' pictures come before the generic "/uploads/*" pictures.
const ROUTES = [...conviteRoutes, ...membershipRoutes, ...studioRoutes, ...kanbanRoutes, ...uploadRoutes, ...mediaRoutes, ...videoRoutes, ...galleryRoutes,
  ...fotoPresetRoutes, ...settingsRoutes];

export const FAULT_ACTIONS = ["refuse", "close", "hang", "status", "empty", "non-json", "header-too-large",
  "delay", "drop-answer", "reset", "stall", "throttle"];

/**
 * Faults that act while the request's body arrives, before the API sees it (loopback listeners
 * only): "reset" cuts the connection after afterBytes of the body (half of it by default);
 * "stall" stops reading after afterBytes and cuts the connection after ms (never, without ms);
 * "throttle" reads the bodies of every request it meets at bytesPerSecond in all (a shared link). The others act on the whole request: "delay"
 * answers ms later, "drop-answer" lets the API do its work and then closes the connection
 * without answering (a server that processed the upload but whose answer was lost).
 */
export const BODY_FAULTS = ["reset", "stall", "throttle"];

const kindOf = (tier) => (tier.startsWith("tier") ? "api" : tier);

// nginx's own page when the bearer token has grown past its header buffers.
const HEADER_TOO_LARGE = "<html>\r\n<head><title>400 Request Header Or Cookie Too Large</title></head>\r\n<body>\r\n" +
  "<center><h1>400 Bad Request</h1></center>\r\n<center>Request Header Or Cookie Too Large</center>\r\n" +
  "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";

function faultAnswer(fault) {
  switch (fault.action) {
    case "status": {
      const body = fault.body === undefined ? "" : typeof fault.body === "string" ? fault.body : JSON.stringify(fault.body);
      return raw(fault.status ?? 500, body, fault.contentType ?? "application/json; charset=utf-8");
    }
    case "empty":
      return raw(200, "", "application/json; charset=utf-8");
    case "non-json":
      return raw(200, "<!DOCTYPE html><html><body><h1>Em manutenção</h1></body></html>", "text/html; charset=utf-8");
    case "header-too-large":
      return raw(400, HEADER_TOO_LARGE, "text/html");
    default:
      return null;
  }
}

function checkFault(fault) {
  if (!FAULT_ACTIONS.includes(fault?.action)) throw new Error(`unknown fault action ${fault?.action}`);
  if (fault.tier !== undefined && !TIERS.includes(fault.tier)) throw new Error(`unknown tier ${fault.tier}`);
  return { times: 1, ...fault };
}

function matchRoute(route, segments) {
  const params = {};
  for (let i = 0; i < route.segments.length; i++) {
    const want = route.segments[i];
    if (want === "*") {
      if (i >= segments.length) return null;
      params.rest = segments.slice(i).join("/");
      return params;
    }
    if (i >= segments.length) return null;
    if (want.startsWith(":")) params[want.slice(1)] = segments[i];
    else if (want !== segments[i]) return null;
  }
  return route.segments.length === segments.length ? params : null;
}

function decodeSegments(path) {
  try {
    return path.split("/").filter(Boolean).map(decodeURIComponent);
  } catch {
    return null;
  }
}

/** A JSON text body parsed once, for the log and the routes alike. */
function parseJson(body, type) {
  if (body.json !== undefined || body.text === undefined || !/json/.test(type ?? "")) return body;
  try {
    return { ...body, json: JSON.parse(body.text) };
  } catch {
    return { ...body, invalidJson: true };
  }
}

/** The body as the log keeps it: the JSON value, the form's fields, or a byte count. */
function loggedBody(body) {
  if (body.json !== undefined) return body.json;
  if (body.form) return { form: body.form.map(({ bytes: _b, ...part }) => part) };
  if (body.bytes) return { bytes: body.bytes.length };
  if (body.text) return body.text;
  return null;
}

/**
 * A fake API. bases maps the tier names (tier1 to tier4, dashboard, storage) to their base URLs;
 * the e2e profile's addresses unless given.
 */
export function createFakeApi({ seed = "demo", now, bases = {} } = {}) {
  let world = createWorld({ seed, now });
  const log = [];
  const faults = [];
  const faultListeners = new Set();
  const currentBases = { ...E2E_BASES, ...bases };
  let seq = 0;

  const faultsChanged = () => {
    for (const listener of faultListeners) listener();
  };

  /** Whether the tier is off the air: a refusal stays until the faults are cleared. */
  const isRefused = (tier) => faults.some((f) => f.action === "refuse" && (f.tier === undefined || f.tier === tier));

  function takeFault(tier, method, path, body = false) {
    const i = faults.findIndex((f) => f.action !== "refuse" && BODY_FAULTS.includes(f.action) === body && (f.tier === undefined || f.tier === tier) &&
      (f.method === undefined || f.method.toUpperCase() === method) && (f.match === undefined || path.startsWith(f.match)));
    if (i < 0) return null;
    const fault = faults[i];
    if (!fault.persist && --fault.times <= 0) faults.splice(i, 1);
    return fault;
  }

  function authenticate(headers) {
    const match = /^Bearer (.+)$/.exec(headers.authorization ?? "");
    if (!match) return { error: json(401, { message: "Token de acesso ausente." }) };
    const found = world.sessions.get(match[1]);
    if (!found) return { error: json(401, { message: "Sessão inválida ou expirada." }) };
    if (headers["x-tenant-id"] !== String(found.tenant_id)) {
      return { error: json(401, { message: "Tenant inválido para esta sessão.", code: "TENANT_MISMATCH" }) };
    }
    return { session: { token: match[1], user: world.get("users", found.user_id), tenant: world.get("tenants", found.tenant_id) } };
  }

  async function route(tier, request) {
    const segments = decodeSegments(request.path);
    const kind = kindOf(tier);
    let found = null;
    for (const r of ROUTES) {
      if (r.method !== request.method || !r.on.includes(kind) || !segments) continue;
      const params = matchRoute(r, segments);
      if (params) {
        found = { route: r, params };
        break;
      }
    }
    if (!found) return json(404, { error: `Rota não encontrada: ${request.method} ${request.path}` });

    let session = null;
    if (found.route.auth) {
      const checked = authenticate(request.headers);
      if (checked.error) return checked.error;
      session = checked.session;
    }
    if (request.body.invalidJson) return json(400, { message: "JSON inválido." });
    const body = request.body.json;
    const ctx = {
      world, tier, base: currentBases[tier], bases: currentBases, session,
      method: request.method, path: request.path, params: found.params, query: request.query, headers: request.headers,
      body: body ?? {}, form: request.body.form, bytes: request.body.bytes,
    };
    try {
      const result = await found.route.handler(ctx);
      return isAnswer(result) ? result : json(200, result ?? { success: true });
    } catch (error) {
      if (error?.answer) return error.answer;
      return json(500, { message: `Erro interno do servidor: ${error?.message ?? error}` });
    }
  }

  /**
   * One request that reached tier: {method, path, query (URLSearchParams), headers (lower-case
   * names), body: {json?, text?, form?, bytes?}}. Answers {kind: "refuse" | "close" | "hang"} or
   * {kind: "answer", status, statusText, type, body}.
   */
  async function handle(tier, request) {
    if (isRefused(tier)) return { kind: "refuse" };
    const body = parseJson(request.body ?? {}, request.headers["content-type"]);
    const normalised = { ...request, method: request.method.toUpperCase(), body };
    seq += 1;
    log.push({
      seq, tier, method: normalised.method, path: request.path, query: [...request.query.entries()],
      headers: { ...request.headers }, body: loggedBody(body),
    });
    const fault = takeFault(tier, normalised.method, request.path);
    if (fault?.action === "close" || fault?.action === "hang") return { kind: fault.action };
    if (fault?.action === "delay") await new Promise((resolve) => setTimeout(resolve, fault.ms ?? 1000));
    const answer = (fault && faultAnswer(fault)) ?? (await route(tier, normalised));
    if (fault?.action === "drop-answer") return { kind: "close" };
    return { kind: "answer", status: answer.status, statusText: STATUS_CODES[answer.status] ?? "", type: answer.type, body: answer.body };
  }

  const api = {
    get world() {
      return world;
    },
    bases: currentBases,
    /** The speed-test service's knobs and counters (speedtest.mjs). */
    speedTest: createSpeedTestState(),
    log,
    faults,
    handle,
    isRefused,
    /** The body fault for a request about to be read, taken like any fault; null when none. */
    takeBodyFault(tier, method, path) {
      const fault = takeFault(tier, method.toUpperCase(), path, true);
      if (fault) {
        seq += 1;
        log.push({ seq, tier, method: method.toUpperCase(), path, query: [], headers: {}, body: null, fault: fault.action });
      }
      return fault;
    },
    /** The tier whose base has this origin, or null. */
    tierOf(origin) {
      return TIERS.find((t) => currentBases[t] === origin) ?? null;
    },
    onFaultsChanged(listener) {
      faultListeners.add(listener);
      return () => faultListeners.delete(listener);
    },
    addFaults(list) {
      faults.push(...[].concat(list).map(checkFault));
      faultsChanged();
    },
    clearFaults() {
      faults.length = 0;
      faultsChanged();
    },
    reset({ seed: nextSeed = world.seed, now: nextNow = now } = {}) {
      world = createWorld({ seed: nextSeed, now: nextNow });
      log.length = 0;
      api.clearFaults();
    },
    /** A signed-in session of the user, as the login answers it (`data`). */
    signIn(username) {
      const user = world.all("users").find((u) => u.username === username);
      if (!user) throw new Error(`no user ${username}`);
      return openSession(world, user);
    },
    control: (method, path, body) => control(api, method, path, body),
  };
  return api;
}

/**
 * The control API, shared by the control listener and the in-process adapter. Answers
 * {status, value}. Routes:
 *   GET /tiers; GET /log[?tier=NAME]; DELETE /log; GET|POST|DELETE /faults;
 *   GET /qr; POST /qr/{code|latest} {status, user?}; POST /reset {seed?, now?};
 *   GET /world/{collection}; POST /world/{collection} (overrides, or a list of them);
 *   POST /sessions {user}; POST /facial/{galeriaId} (knobs of a gallery's facial side);
 *   GET /streaming; POST /streaming (knobs of the streaming service);
 *   GET /creations: how often each uploaded photo was created, by "{kind}:{target}:{file name}";
 *   GET|POST /convites {offline}: the invitation routes off the air (connections closed) or back.
 */
export function control(api, method, pathWithQuery, body) {
  const url = new URL(pathWithQuery, "http://control");
  const [kind, name] = url.pathname.split("/").filter(Boolean).map(decodeURIComponent);
  const ok = (value) => ({ status: 200, value });
  const bad = (message, status = 400) => ({ status, value: { message } });
  try {
    switch (`${method} ${kind}`) {
      case "GET tiers":
        return ok(api.bases);
      case "GET log": {
        const tier = url.searchParams.get("tier");
        return ok(tier ? api.log.filter((e) => e.tier === tier) : api.log);
      }
      case "DELETE log":
        api.log.length = 0;
        return ok([]);
      case "GET faults":
        return ok(api.faults);
      case "POST faults":
        api.addFaults(body ?? []);
        return ok(api.faults);
      case "DELETE faults":
        api.clearFaults();
        return ok([]);
      case "GET qr":
        return ok([...api.world.qrLogins.values()].map(({ code, status }) => ({ code, status })));
      case "POST qr": {
        const moved = driveQr(api.world, name, body?.status, body?.user);
        return moved ? ok(moved) : bad(`no QR login ${name}`, 404);
      }
      case "POST reset":
        api.reset(body ?? {});
        return ok({ seed: api.world.seed });
      case "GET world":
        if (!COLLECTIONS.includes(name)) return bad(`unknown collection ${name}`, 404);
        return ok(api.world.all(name));
      case "POST world":
        if (!COLLECTIONS.includes(name)) return bad(`unknown collection ${name}`, 404);
        return ok([].concat(body ?? {}).map((overrides) => api.world.add(name, overrides)));
      case "POST sessions":
        return ok(api.signIn(body?.user));
      case "GET creations":
        return ok(Object.fromEntries(api.world.creations));
      case "GET streaming":
        return ok(api.world.streaming.settings);
      case "POST facial":
        return ok(setFacial(api.world, name, body ?? {}));
      case "GET speedtest":
        return ok(speedTestView(api.speedTest));
      case "POST speedtest":
        Object.assign(api.speedTest.settings, body ?? {});
        return ok(speedTestView(api.speedTest));
      case "GET convites":
      case "POST convites":
        return ok(conviteSwitch(api, method === "POST" ? body : null));
      case "POST streaming":
        Object.assign(api.world.streaming.settings, body ?? {});
        return ok(api.world.streaming.settings);
      default:
        return bad(`unknown control route ${method} ${url.pathname}`, 404);
    }
  } catch (error) {
    return bad(error.message);
  }
}
