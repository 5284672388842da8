// The one in-memory world behind the fake business API: every record the routes read and write,
// in the API's own field names, plus the run-time state of sign-ins (sessions, two-factor and
// one-time codes, QR logins), idempotent uploads and stored objects. Both adapters (the loopback
// listeners and the in-process transport) answer from one world; what the screens create stays in
// it for as long as it lives.

import { defaultsFor } from "./factories.mjs";
import { defaultStreamingSettings } from "./routes/video.mjs";
export { addDays, isoDate } from "./dates.mjs";
import { demoSeed } from "./seeds/demo.mjs";
import { emptySeed } from "./seeds/empty.mjs";

export const SEEDS = { empty: emptySeed, demo: demoSeed };

/** Every collection of records; the seeds and factories fill them. */
export const COLLECTIONS = [
  "tenants", "users", "formandos", "fotografos", "vendedores", "agendamentos",
  "selecoes", "selecao_fotos", "produtos", "selecao_produtos", "recebimentos", "parcelas",
  "kanban_colunas", "kanban_cards", "kanban_historico",
  "entregas", "entrega_fotos", "galerias", "galeria_fotos", "pedidos", "pedido_fotos", "videos",
  "video_categorias",
];

// Deliveries keep the API's capitalised keys, their id included.
const KEY = { entregas: "Id", entrega_fotos: "Id" };
export const keyOf = (collection) => KEY[collection] ?? "id";

/**
 * A world filled by a seed ("empty" or "demo"). `now` fixes the clock (a Date or milliseconds);
 * without it the world reads the real time, which only the demo's dates depend on.
 */
export function createWorld({ seed = "demo", now } = {}) {
  const fill = SEEDS[seed];
  if (!fill) throw new Error(`unknown seed ${seed}`);
  const fixed = now === undefined ? null : new Date(now);
  const lastId = {};
  let counter = 0;

  const world = {
    seed,
    now: () => (fixed ? new Date(fixed) : new Date()),
    /** A text unique within this world, for tokens and codes. */
    unique(prefix) {
      counter += 1;
      return `${prefix}${counter.toString(36)}${Math.random().toString(36).slice(2, 10)}`;
    },
    nextId(collection) {
      lastId[collection] = (lastId[collection] ?? 0) + 1;
      return lastId[collection];
    },
    /** Inserts a record made from the collection's defaults and the overrides; answers it. */
    add(collection, overrides = {}) {
      const list = world.data[collection];
      if (!list) throw new Error(`unknown collection ${collection}`);
      const key = keyOf(collection);
      let id = overrides[key];
      if (id === undefined) id = world.nextId(collection);
      else lastId[collection] = Math.max(lastId[collection] ?? 0, Number(id) || 0);
      const given = { ...overrides, [key]: id };
      const record = { [key]: id, ...defaultsFor(collection, world, given), ...given };
      list.push(record);
      return record;
    },
    all: (collection) => world.data[collection],
    /** The record whose key equals id (compared as text, as ids arrive in paths). */
    get(collection, id) {
      const key = keyOf(collection);
      return world.data[collection].find((r) => String(r[key]) === String(id)) ?? null;
    },
    where: (collection, test) => world.data[collection].filter(test),
    remove(collection, test) {
      const list = world.data[collection];
      const kept = list.filter((r) => !test(r));
      const removed = list.length - kept.length;
      list.splice(0, list.length, ...kept);
      return removed;
    },
    data: Object.fromEntries(COLLECTIONS.map((c) => [c, []])),
    // Run-time state of the membership routes and the uploads.
    sessions: new Map(),     // access token → {user_id, tenant_id}
    tempTokens: new Map(),   // two-factor temporary token → user id
    loginCodes: new Map(),   // e-mail → {user_id, channel}
    qrLogins: new Map(),     // code → {code, status, user_id, created}
    idempotent: new Map(),   // "tenant:key" → the answer given the first time
    objects: new Map(),      // object-storage key → {bytes, type}
    creations: new Map(),    // "{kind}:{target}:{file name}" → photos created for it (exactly once, if all is well)
    presigned: new Map(),    // object-storage key → the signature handed out for it
    togas: new Map(),        // gown-photo key → {selecao_id, foto_id}
    pictures: new Map(),     // media path → the PNG made for it once
    // The streaming service: its knobs and its packages (video id → package state).
    streaming: { settings: defaultStreamingSettings(), videos: new Map() },
  };
  fill(world);
  return world;
}

/** The user as the API shows it: never the password or the codes. */
export function publicUser(user) {
  const { id, username, name, first_name, last_name, email, avatar_url } = user;
  return { id, username, name, first_name, last_name, email, avatar_url };
}

export function publicTenant(tenant) {
  return { id: tenant.id, name: tenant.name, code: tenant.code };
}

/** A new session of the user: the login answer's `data`. */
export function openSession(world, user) {
  const token = world.unique("tok_");
  world.sessions.set(token, { user_id: user.id, tenant_id: user.tenant_id });
  const tenant = world.get("tenants", user.tenant_id);
  return { access_token: token, token_type: "Bearer", user: publicUser(user), tenant: publicTenant(tenant) };
}
