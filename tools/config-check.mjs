// Validation and expansion of the configuration and its deploy profile, shared by the generator
// and by the test that guards the production profile.

const PLUGINS = new Set(["app", "event", "window", "webview", "image", "menu", "tray", "path", "resources", "dialog",
  "http", "opener", "process", "sql", "updater"]);
const URL_KEYS = ["tier1", "tier2", "tier3", "tier4", "dashboard", "streamingApi", "cdn", "speedTest"];
const DOMAIN_KEYS = ["webDomain1", "webDomain2", "objectStorage", "objectStorageBuckets", "objectStorageRegional",
  "hostingProvider", "cdnProvider"];

const isIpLiteral = (host) => /^\d{1,3}(\.\d{1,3}){3}$/.test(host) || host.includes(":") || host.startsWith("[");
const isLocalName = (host) => host === "localhost" || host.endsWith(".localhost") || host.endsWith(".local") ||
  host.endsWith(".test") || host.endsWith(".internal");

function hostOf(value) {
  try {
    return new URL(value).hostname;
  } catch {
    return null;
  }
}

// Every placeholder "{key}" or "{*.key}" of the configuration, filled from the profile.
function substitute(text, profile) {
  return text.replace(/\{(\*\.)?([A-Za-z0-9]+)\}/g, (whole, wildcard, key) => {
    if (key === "script" || !(key in profile)) return whole;
    const value = profile[key];
    if (wildcard) return `https://*.${value}`;
    return value;
  });
}

// Directives that take the profile's test sources: the e2e fakes serve avatars, photos and API
// answers over plain http on loopback addresses, which the production policy does not admit.
const TEST_SOURCE_DIRECTIVES = new Set(["img-src", "media-src", "connect-src"]);

// The HTTP plugin's scope takes the test sources too: the page fetches from those fakes through
// the plugin (tier 4 lies outside the e2e scope's patterns, unlike production's domain wildcard).
function withTestScope(scope, testSources) {
  const extra = testSources.map((s) => `${s.replace(/\/+$/, "")}/*`).filter((p) => !scope.includes(p));
  return [...scope, ...extra];
}

export function expandProfile(app, capability, profile) {
  const testSources = (profile.testSources ?? []).map((s) => substitute(s, profile));
  const csp = app.app.security.csp
    .map(([name, ...sources]) => {
      const filled = sources.map((s) => substitute(s, profile));
      const extra = TEST_SOURCE_DIRECTIVES.has(name) ? testSources.filter((s) => !filled.includes(s)) : [];
      return [name, ...filled, ...extra].join(" ");
    })
    .join("; ");
  return {
    csp,
    httpScope: withTestScope(capability.httpScope.map((p) => substitute(p, profile)), testSources),
    updaterEndpoint: substitute(app.plugins.updater.endpoints[0], profile),
    updaterPubkey: substitute(app.plugins.updater.pubkey, profile),
    pageConfig: {
      profile: profile.profile,
      // The settings window and the support report show the running version.
      version: app.version,
      apiTierBases: [profile.tier1, profile.tier2, profile.tier3, profile.tier4],
      dashboard: profile.dashboard,
      streamingApi: profile.streamingApi,
      cdn: profile.cdn,
      speedTest: profile.speedTest,
      webDomains: [profile.webDomain1, profile.webDomain2],
      // The download allow-list: sub-domains of these two providers, besides the web domains.
      objectStorage: profile.objectStorage,
      cdnProvider: profile.cdnProvider,
    },
  };
}

function checkPubkey(text) {
  const problems = [];
  const file = Buffer.from(text ?? "", "base64").toString("utf8");
  const lines = file.split("\n");
  if (!/^untrusted comment: /.test(lines[0] ?? "")) problems.push("updater pubkey: no comment line");
  const key = Buffer.from(lines[1] ?? "", "base64");
  if (key.length !== 42 || key.toString("latin1", 0, 2) !== "Ed") problems.push("updater pubkey: not a minisign Ed25519 key");
  return problems;
}

// The list of what is wrong; empty when the configuration and profile are sound.
export function checkConfiguration(app, capability, profile) {
  const problems = [];
  const need = (cond, text) => cond || problems.push(text);

  need(app.productName === "Vamoli Uploader", "productName must be \"Vamoli Uploader\"");
  need(/^\d+\.\d+\.\d+$/.test(app.version ?? ""), "version must be MAJOR.MINOR.PATCH");
  need(/^[a-z][a-z0-9]*(\.[a-z][a-z0-9]*)+$/.test(app.identifier ?? ""), "identifier must be reverse-DNS");
  const windows = app.app?.windows ?? [];
  need(windows.length > 0, "no window defined");
  const labels = new Set();
  for (const w of windows) {
    need(/^[a-zA-Z0-9\-/:_]+$/.test(w.label ?? ""), `window label ${w.label} is invalid`);
    need(!labels.has(w.label), `window label ${w.label} used twice`);
    labels.add(w.label);
    need(w.width > 0 && w.height > 0, `window ${w.label} needs a size`);
  }
  need(Array.isArray(capability.windows) && capability.windows.length > 0, "capability names no window");
  for (const plugin of Object.keys(capability.permissions ?? {})) need(PLUGINS.has(plugin), `unknown plugin ${plugin}`);
  need(!(capability.permissions?.opener ?? []).some((c) => c !== "open_url"), "the opener may only open URLs");

  for (const key of [...URL_KEYS, ...DOMAIN_KEYS, "profile", "updaterPubkey"])
    need(typeof profile[key] === "string" && profile[key].length > 0, `profile ${profile.profile}: ${key} missing`);
  problems.push(...checkPubkey(profile.updaterPubkey));

  const expanded = expandProfile(app, capability, profile);
  const leftovers = [expanded.csp.replace("{script-hashes}", "").replace("{style-nonce}", ""), ...expanded.httpScope,
    expanded.updaterEndpoint].filter((t) => /\{[^}]*\}/.test(t));
  need(leftovers.length === 0, `unfilled placeholders: ${leftovers.join(", ")}`);

  if (profile.profile === "production") {
    need(profile.automation === false, "production never allows automation");
    for (const key of URL_KEYS) {
      const value = profile[key] ?? "";
      const host = hostOf(value);
      need(value.startsWith("https://") && host, `production ${key} must be an https URL`);
      if (host) need(!isIpLiteral(host) && !isLocalName(host), `production ${key} must name a public host`);
    }
    for (const key of DOMAIN_KEYS) {
      const value = profile[key] ?? "";
      need(/^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(value) && !isIpLiteral(value) && !isLocalName(value),
        `production ${key} must be a public domain`);
    }
    for (const pattern of expanded.httpScope) need(pattern.startsWith("https://"), `production scope ${pattern} is not https`);
    need(expanded.updaterEndpoint.startsWith("https://"), "production updater endpoint must be https");
    need(new URL(profile.tier4).hostname.endsWith(`.${profile.webDomain2}`), "tier 4 must lie under the second web domain");
    need(profile.testSources === undefined, "production carries no test sources");
  } else if (profile.profile === "e2e") {
    for (const key of URL_KEYS) {
      const host = hostOf(profile[key] ?? "");
      need(host && /^127\.\d+\.\d+\.\d+$/.test(host), `e2e ${key} must be on 127.0.0.0/8`);
    }
    for (const source of (profile.testSources ?? []).map((s) => substitute(s, profile))) {
      need(/^https?:\/\/127\.\d+\.\d+\.\d+(:\d+)?$/.test(source), `e2e test source ${source} must be an origin on 127.0.0.0/8`);
    }
  } else {
    problems.push(`unknown profile ${profile.profile}`);
  }
  return problems;
}
