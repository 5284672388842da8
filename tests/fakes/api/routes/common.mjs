// What every route module uses: answers, errors with the API's body shape {message, code?},
// and readers of the request's fields.

const ANSWER = Symbol("answer");

/** An answer with a JSON body. */
export function json(status, value) {
  return { [ANSWER]: true, status, type: "application/json; charset=utf-8", body: JSON.stringify(value) };
}

/** An answer with raw bytes (pictures, stored objects) or a text. */
export function raw(status, body, type) {
  return { [ANSWER]: true, status, type, body };
}

export const isAnswer = (value) => typeof value === "object" && value !== null && value[ANSWER] === true;

/** Throws the API's error answer. */
export function fail(status, message, code) {
  throw Object.assign(new Error(message), { answer: json(status, code === undefined ? { message } : { message, code }) });
}

export const notFound = (message) => fail(404, message);

/** A route: the tiers it lives on ("api", "dashboard", "storage"), and whether it needs a session. */
export function route(method, pattern, handler, { on = ["api"], auth = on.includes("api") } = {}) {
  return { method, segments: pattern.split("/").filter(Boolean), handler, on, auth };
}

/** A required field of the JSON body. */
export function field(ctx, name) {
  const value = ctx.body?.[name];
  if (value === undefined || value === null || value === "") fail(400, `O campo ${name} é obrigatório.`);
  return value;
}

/** The body's keys that the route accepts, copied onto a patch. */
export function pick(body, keys) {
  const out = {};
  for (const key of keys) if (body && Object.hasOwn(body, key)) out[key] = body[key];
  return out;
}

/** A flag as the API stores it: 1 or 0. */
export const flag = (value) => (value === true || value === 1 || value === "1" ? 1 : 0);

export const sameId = (a, b) => a !== null && a !== undefined && String(a) === String(b);

/** One page of items (1-based). */
export function paginate(items, page, size) {
  const total = items.length;
  const perPage = Math.max(1, size);
  const current = Math.max(1, page);
  return { items: items.slice((current - 1) * perPage, current * perPage), total, totalPages: Math.max(1, Math.ceil(total / perPage)) };
}

export const intQuery = (query, name, fallback) => {
  const value = Number.parseInt(query.get(name) ?? "", 10);
  return Number.isFinite(value) ? value : fallback;
};
