// Every text and icon colour of both palettes against the fills it is drawn on, by the WCAG
// contrast ratio: 4.5:1 for text, 3:1 for icons and large text. Translucent fills are laid over the
// surface they sit on, as the screens draw them.

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

const css = readFileSync(resolve(__dirname, "tokens.css"), "utf8");

function block(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  if (start < 0) throw new Error(`no ${selector} block`);
  const body = css.slice(start, css.indexOf("}", start));
  const tokens: Record<string, string> = {};
  for (const [, name, value] of body.matchAll(/(--[\w-]+):\s*([^;]+);/g)) tokens[name!] = value!.trim();
  return tokens;
}

type Rgba = [number, number, number, number];

function parse(value: string): Rgba {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
  if (hex) {
    const h = hex[1]!.length === 3 ? [...hex[1]!].map((c) => c + c).join("") : hex[1]!;
    return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)).concat(1) as Rgba;
  }
  const fn = /^rgba?\(([^)]+)\)$/.exec(value);
  if (fn) {
    const parts = fn[1]!.split(/[\s,/]+/).filter(Boolean).map(Number);
    return [parts[0]!, parts[1]!, parts[2]!, parts[3] ?? 1];
  }
  throw new Error(`not a colour: ${value}`);
}

const over = (top: Rgba, under: Rgba): Rgba => {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i]! * a + under[i]! * (1 - a)).concat(1) as Rgba;
};

const luminance = ([r, g, b]: Rgba) => {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};

const ratio = (a: Rgba, b: Rgba) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
};

const TEXT = 4.5;
const ICON = 3;

// [foreground, background, the surface a translucent background lies on, minimum]
const PAIRS: [string, string, string, number][] = [
  ...["--bg", "--surface", "--surface-2", "--surface-hover", "--topbar-bg"].flatMap((bg): [string, string, string, number][] => [
    ["--text", bg, "--surface", TEXT],
    ["--text-muted", bg, "--surface", TEXT],
  ]),
  ["--text-faint", "--surface", "--surface", TEXT],
  ["--text-faint", "--surface-2", "--surface", TEXT],
  ["--primary-text", "--primary", "--surface", TEXT],
  ["--primary-text", "--primary-hover", "--surface", TEXT],
  ["--danger-text", "--danger", "--surface", TEXT],
  ["--danger-text", "--danger-hover", "--surface", TEXT],
  ["--success-text", "--success", "--surface", TEXT],
  ["--warning-text", "--warning", "--surface", TEXT],
  ...["--primary", "--danger", "--success", "--warning", "--info"].flatMap((fg): [string, string, string, number][] => [
    [fg, "--surface", "--surface", TEXT],
    [fg, "--surface-2", "--surface", TEXT],
    [fg, `${fg}-soft`, "--surface", TEXT],
  ]),
  ["--primary", "--primary-soft", "--topbar-bg", ICON],
  ...["--tier-1", "--tier-2", "--tier-3", "--tier-4"].map((fg): [string, string, string, number] => [fg, "--topbar-bg", "--topbar-bg", TEXT]),
];

describe.each([
  ["light", block(":root")],
  ["dark", { ...block(":root"), ...block('[data-theme="dark"]') }],
])("the %s palette", (_name, tokens) => {
  const colour = (name: string) => {
    const value = tokens[name];
    if (!value) throw new Error(`no token ${name}`);
    return parse(value);
  };
  it.each(PAIRS)("%s on %s (over %s) reaches %d:1", (fg, bg, base, min) => {
    const ground = over(colour(bg), colour(base));
    const got = ratio(over(colour(fg), ground), ground);
    expect(Math.round(got * 100) / 100).toBeGreaterThanOrEqual(min);
  });
});
