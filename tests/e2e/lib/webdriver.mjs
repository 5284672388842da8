// A small W3C WebDriver client over HTTP, enough for the end-to-end suites. It talks only to the
// WebKitWebDriver that the harness started on 127.0.0.1.

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.status = status;
    this.value = value;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await request(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    const session = new Session(base, value.sessionId);
    // A guard against a script that never ends, as generous as waitFor's: on a loaded machine an
    // image drawn in the page can take longer than WebDriver's default 30 s.
    await session.cmd("POST", "/timeouts", { script: 120000 });
    return session;
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  title() { return this.cmd("GET", "/title"); }
  url() { return this.cmd("GET", "/url"); }
  navigate(url) { return this.cmd("POST", "/url", { url }); }
  windowRect() { return this.cmd("GET", "/window/rect"); }
  windowHandles() { return this.cmd("GET", "/window/handles"); }
  screenshot() { return this.cmd("GET", "/screenshot"); }
  execute(script, ...args) { return this.cmd("POST", "/execute/sync", { script, args }); }
  // The script's last argument is the callback that ends it.
  executeAsync(script, ...args) { return this.cmd("POST", "/execute/async", { script, args }); }
  async findCss(selector) {
    const found = await this.cmd("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }
  click(element) { return this.cmd("POST", `/element/${element}/click`, {}); }
  sendKeys(element, text) { return this.cmd("POST", `/element/${element}/value`, { text }); }
  async delete() { await request(this.base, "DELETE", `/session/${this.id}`).catch(() => {}); }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const json = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(response.status, json.value);
  return json.value;
}

// Polls until fn answers something truthy (a guard against hangs, not a measurement: generous, as
// a loaded CI machine may take many seconds to sign in or paint).
export async function waitFor(fn, { timeoutMs = 60000, intervalMs = 50, what = "condition" } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}
