// The layout editor's geometry in millimetres: boxes dragged by their body or handles, nudged by the
// arrow keys, centred, clamped into a page, and placed over the stage as percentages. No React.

export type Box = { x: number; y: number; largura: number; altura: number };
export type Handle = "nw" | "n" | "ne" | "e" | "se" | "s" | "sw" | "w";
export const HANDLES: readonly Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

/** The smallest side a handle can shrink a box to. */
export const MIN_SIDE_MM = 3;

/** Layout values are kept to a tenth of a millimetre. */
// "|| 0" turns -0 into 0, which a field would otherwise show as "-0".
export const round01 = (value: number) => Math.round(value * 10) / 10 || 0;

const roundBox = (box: Box): Box => ({
  x: round01(box.x),
  y: round01(box.y),
  largura: round01(box.largura),
  altura: round01(box.altura),
});

/**
 * The box after the pointer moved (dx, dy) millimetres from where the drag began: the body moves it,
 * a handle moves its edges. West and north keep the opposite edge fixed; no side goes below 3 mm.
 */
export function dragBox(start: Box, grip: Handle | "corpo", dx: number, dy: number): Box {
  if (grip === "corpo") return roundBox({ ...start, x: start.x + dx, y: start.y + dy });
  let { x, y, largura, altura } = start;
  if (grip.includes("e")) largura = Math.max(MIN_SIDE_MM, start.largura + dx);
  if (grip.includes("w")) {
    largura = Math.max(MIN_SIDE_MM, start.largura - dx);
    x = start.x + start.largura - largura;
  }
  if (grip.includes("s")) altura = Math.max(MIN_SIDE_MM, start.altura + dy);
  if (grip.includes("n")) {
    altura = Math.max(MIN_SIDE_MM, start.altura - dy);
    y = start.y + start.altura - altura;
  }
  return roundBox({ x, y, largura, altura });
}

/** Stage pixels per millimetre: the stage spans the page with its bleed on both sides. */
export const stageScale = (stageWidthPx: number, pageWidth: number, bleed: number) =>
  stageWidthPx / Math.max(1e-6, pageWidth + 2 * bleed);

export type PageSize = { largura: number; altura: number; sangria: number };

/** Where an element's box sits over the stage, as CSS percentages of the page with bleed. */
export function stagePlacement(box: Box, page: PageSize) {
  const fullW = page.largura + 2 * page.sangria;
  const fullH = page.altura + 2 * page.sangria;
  const pct = (v: number, of: number) => `${of > 0 ? (v / of) * 100 : 0}%`;
  return {
    left: pct(box.x + page.sangria, fullW),
    top: pct(box.y + page.sangria, fullH),
    width: pct(box.largura, fullW),
    height: pct(box.altura, fullH),
  };
}

/** A new element's position: centred on the page, never left of or above it. */
export const centredAt = (size: { largura: number; altura: number }, page: { largura: number; altura: number }) => ({
  x: Math.max(0, (page.largura - size.largura) / 2),
  y: Math.max(0, (page.altura - size.altura) / 2),
});

/** The box pulled inside the page: sides no larger than the page, then moved in, to 0.1 mm. */
export function clampBox(box: Box, page: { largura: number; altura: number }): Box {
  const largura = Math.min(box.largura, page.largura);
  const altura = Math.min(box.altura, page.altura);
  return roundBox({
    largura,
    altura,
    x: Math.min(Math.max(0, box.x), page.largura - largura),
    y: Math.min(Math.max(0, box.y), page.altura - altura),
  });
}

/** The arrow keys' moves: 0.5 mm, 5 mm with Shift. */
export function nudge(key: string, shift: boolean): { dx: number; dy: number } | null {
  const step = shift ? 5 : 0.5;
  switch (key) {
    case "ArrowLeft":
      return { dx: -step, dy: 0 };
    case "ArrowRight":
      return { dx: step, dy: 0 };
    case "ArrowUp":
      return { dx: 0, dy: -step };
    case "ArrowDown":
      return { dx: 0, dy: step };
    default:
      return null;
  }
}

/** Keys typed into a field belong to the field, not to the stage. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || el.isContentEditable === true;
}

/** The stage zoom: steps of 10 % between 40 % and 250 %. */
export const stepZoom = (zoom: number, direction: 1 | -1) =>
  Math.min(2.5, Math.max(0.4, Math.round((zoom + direction * 0.1) * 10) / 10));
