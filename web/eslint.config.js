// Lint rules of the web UI: TypeScript's recommended rules, React's hooks rules, and the page's
// own shape: imports run one way through the floors below (lazy imports included, type-only
// imports may cross), no modules import each other in a circle, a feature reaches another only
// through its index.ts, and only platform/ (and the services object that boot builds) touch the
// bridge's globals. scripts/import-cycles.mjs, run after ESLint, also checks that no folders
// import each other in a circle.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const FEATURES = ["uploads", "galleries", "imaging", "studio", "production", "video", "settings"];

// The floors, lowest first: each imports only from the floors below it. Features may use each
// other (through index.ts); app/ and the entry main.tsx compose everything.
const FLOORS = [["platform"], ["lib"], ["ui"], ["shell"], ["boot", ...FEATURES], ["app"]];
const floorOf = (folder) => FLOORS.findIndex((floor) => floor.includes(folder));

/** The folders a folder may not import: every higher floor; boot and the features stay apart. */
function forbiddenFor(folder) {
  const above = FLOORS.slice(floorOf(folder) + 1).flat();
  const apart = folder === "boot" ? FEATURES : FEATURES.includes(folder) ? ["boot"] : [];
  return [...above, ...apart];
}

const floorZones = FLOORS.flat().flatMap((folder) =>
  forbiddenFor(folder).map((from) => ({
    target: `./src/${folder}`,
    from: `./src/${from}`,
    message: floorOf(from) > floorOf(folder)
      ? `${folder}/ stands below ${from}/: imports run platform, lib, ui, shell, boot and the features, app.`
      : `${folder}/ and ${from}/ do not import each other: the window's boot opens no feature.`,
  })),
);

// import-x's restricted paths, with type-only imports let through: types may cross the floors.
const typeOnly = (node) => {
  const statement = node?.parent;
  if (!statement) return false;
  if (statement.importKind === "type" || statement.exportKind === "type") return true;
  const specifiers = statement.specifiers ?? [];
  return specifiers.length > 0 && specifiers.every((s) => s.importKind === "type" || s.exportKind === "type");
};
const oneWay = {
  meta: { ...importX.rules["no-restricted-paths"].meta, docs: { description: "Imports run one way through the floors." } },
  create(context) {
    const report = (descriptor) => {
      if (!typeOnly(descriptor.node)) context.report(descriptor);
    };
    return importX.rules["no-restricted-paths"].create(Object.create(context, { report: { value: report } }));
  },
};

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  {
    files: ["scripts/**/*.mjs"],
    languageOptions: { globals: { ...globals.node } },
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "no-restricted-syntax": [
        "error",
        {
          selector: "MemberExpression[property.name='__VAMOLI__']",
          message: "Only platform/ reads the bridge's globals: take the platform from useServices().",
        },
      ],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}", "src/testing/**"],
    plugins: { "import-x": importX, floors: { rules: { "one-way": oneWay } } },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".json"] })],
    },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "floors/one-way": ["error", { zones: floorZones }],
    },
  },
  {
    files: ["src/platform/**/*.ts"],
    rules: { "no-restricted-syntax": "off" },
  },
  ...FEATURES.map((feature) => ({
    files: [`src/${feature}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: FEATURES.filter((other) => other !== feature).map((other) => ({
            group: [`**/${other}/*`],
            message: `Import ${other} through its index.ts ("../${other}").`,
          })),
        },
      ],
    },
  })),
  {
    files: ["src/**/*.test.{ts,tsx}", "src/testing/**"],
    rules: { "no-restricted-syntax": "off", "@typescript-eslint/no-non-null-assertion": "off" },
  },
);
