// Normalises the icon drawings once, at load, so that every icon paints in the current text colour
// and fills the box it is put in.

import { RAW_CHECK_GLYPH, RAW_ICONS } from "./iconSources";

const BLACK = /\b(stroke|fill)\s*=\s*(["'])\s*(?:black|#000|#000000)\s*\2/gi;

/**
 * Black strokes and fills become currentColor; the root's width and height become 100 %. Style
 * attributes go: the page's security policy blocks inline styles in markup inserted as HTML, and
 * each blocked one would be reported as a violation.
 */
export function normaliseSvg(svg: string): string {
  let text = svg.replace(/<!--[\s\S]*?-->/g, "").replace(/\sstyle\s*=\s*("[^"]*"|'[^']*')/gi, "");
  text = text.replace(BLACK, (_all, attr: string) => `${attr}="currentColor"`);
  return text.replace(/<svg\b[^>]*>/i, (root) => {
    const sized = root
      .replace(/\s(width|height)\s*=\s*("[^"]*"|'[^']*')/gi, "")
      .replace(/\sclass\s*=\s*("[^"]*"|'[^']*')/gi, "");
    return sized.replace(/^<svg\b/i, '<svg width="100%" height="100%"');
  }).trim();
}

export const ICONS: ReadonlyMap<string, string> = new Map(
  Object.entries(RAW_ICONS).map(([name, svg]) => [name, normaliseSvg(svg)]),
);

export const CHECK_GLYPH = normaliseSvg(RAW_CHECK_GLYPH);

export type IconName = keyof typeof RAW_ICONS;
