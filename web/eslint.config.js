// Lint rules of the web UI: TypeScript's recommended rules, React's hooks rules, and the page's
// own shape: a feature reaches another only through its index.ts, and only platform/ (and the
// services object that boot builds) touch the bridge's globals.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const FEATURES = ["uploads", "galleries", "imaging", "studio", "production", "video", "settings"];

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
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
