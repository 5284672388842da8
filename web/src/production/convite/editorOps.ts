// What the layout editor does to a layout, as pure functions: each takes a layout and answers a new
// one (the editor never changes the layout it was given; the host keeps every version).

import { centredAt, clampBox, round01 } from "./editorGeometry";
import type { TransparentWindow } from "./findTransparentWindows";
import { fitImage } from "./render";
import { artIndex, insertElement, moveElement, newConviteId, newElement, orientationOf, READY_FORMATS, removeElement, setArtIndex, withOrientation } from "./layout";
import type { ConviteElemento, ConviteElementoTipo, ConviteLayout, ElementoDe, FotoElemento, Orientacao } from "./types";

export const indexOfElement = (layout: ConviteLayout, id: string | null) =>
  id === null ? -1 : layout.elementos.findIndex((e) => e.id === id);

/** One more than the largest photo index among the photo elements, else 0. */
export function nextPhotoIndex(elementos: readonly ConviteElemento[]): number {
  const indexes = elementos.flatMap((e) => (e.tipo === "foto" ? [e.indiceFoto] : []));
  return indexes.length > 0 ? Math.max(...indexes) + 1 : 0;
}

/**
 * A new element of a kind, centred on the page and placed on top of the elements (the art keeps its
 * place). A photo takes the next photo index.
 */
export function addElement<T extends ConviteElementoTipo>(
  layout: ConviteLayout,
  tipo: T,
  extras: Partial<ElementoDe<T>> = {},
): { layout: ConviteLayout; id: string } {
  const photo = tipo === "foto" ? ({ indiceFoto: nextPhotoIndex(layout.elementos) } as Partial<ElementoDe<T>>) : {};
  const fresh = newElement(tipo, { ...photo, ...extras });
  const element = { ...fresh, ...centredAt(fresh, layout.pagina) } as ConviteElemento;
  return { layout: insertElement(layout, element), id: element.id };
}

export function updateElement(layout: ConviteLayout, id: string, patch: Partial<ConviteElemento>): ConviteLayout {
  return {
    ...layout,
    elementos: layout.elementos.map((e) => (e.id === id ? ({ ...e, ...patch, tipo: e.tipo } as ConviteElemento) : e)),
  };
}

export function deleteElement(layout: ConviteLayout, id: string): ConviteLayout {
  const at = indexOfElement(layout, id);
  return at < 0 ? layout : removeElement(layout, at);
}

/** A copy with a new id, "{nome} (cópia)", 5 mm right and down, on top. */
export function duplicateElement(layout: ConviteLayout, id: string): { layout: ConviteLayout; id: string } | null {
  const source = layout.elementos[indexOfElement(layout, id)];
  if (!source) return null;
  const copy = {
    ...structuredClone(source),
    id: newConviteId(source.tipo),
    nome: `${source.nome} (cópia)`,
    x: source.x + 5,
    y: source.y + 5,
  } as ConviteElemento;
  return { layout: insertElement(layout, copy), id: copy.id };
}

/** Swaps the element with its neighbour above (1) or below (−1); nothing at the ends. */
export function stepElement(layout: ConviteLayout, id: string, direction: 1 | -1): ConviteLayout {
  const at = indexOfElement(layout, id);
  const to = at + direction;
  if (at < 0 || to < 0 || to >= layout.elementos.length) return layout;
  return moveElement(layout, at, to);
}

/** Moves the art one layer up (1) or down (−1): on top it is a frame ("frente"), else a background. */
export function stepArt(layout: ConviteLayout, direction: 1 | -1): ConviteLayout {
  const n = layout.elementos.length;
  const to = Math.min(n, Math.max(0, artIndex(layout) + direction));
  const moved = setArtIndex(layout, to);
  return { ...moved, arte: { ...moved.arte, camada: to === n ? "frente" : "fundo" } };
}

/** The page turned to an orientation, every element clamped into it. Unchanged when already so. */
export function turnPage(layout: ConviteLayout, orientacao: Orientacao): ConviteLayout {
  const pagina = withOrientation(layout.pagina, orientacao);
  if (pagina === layout.pagina) return layout;
  return {
    ...layout,
    pagina,
    elementos: layout.elementos.map((e) => ({ ...e, ...clampBox(e, pagina) }) as ConviteElemento),
  };
}

/**
 * A new art from a data URL of w × h pixels (no server copy yet). The page turns when the art's
 * orientation differs; `turnedTo` says to which.
 */
export function applyArt(
  layout: ConviteLayout,
  dataUrl: string,
  width: number,
  height: number,
): { layout: ConviteLayout; turnedTo: Orientacao | null } {
  const withArt: ConviteLayout = {
    ...layout,
    arte: { ...layout.arte, dataUrl, url: null, s3Key: null, largura: width, altura: height },
  };
  const art = orientationOf(width, height);
  if (art === orientationOf(layout.pagina.largura, layout.pagina.altura)) return { layout: withArt, turnedTo: null };
  return { layout: turnPage(withArt, art), turnedTo: art };
}

export const removeArt = (layout: ConviteLayout): ConviteLayout => ({
  ...layout,
  arte: { ...layout.arte, dataUrl: null, url: null, s3Key: null, largura: 0, altura: 0 },
});

/** An image element's size: at most 50 mm or 60 % of the page width, height in proportion. */
export function imageElementSize(pageWidth: number, width: number, height: number) {
  const largura = Math.min(50, pageWidth * 0.6);
  return { largura: round01(largura), altura: round01(width > 0 ? (largura * height) / width : largura) };
}

/** Page height = width × art height / art width, to a whole millimetre; null without an art size. */
export function pageHeightForArt(layout: ConviteLayout): number | null {
  const { largura, altura } = layout.arte;
  if (!(largura > 0 && altura > 0)) return null;
  return Math.round((layout.pagina.largura * altura) / largura);
}

/** The ready format the page matches in either orientation. */
export const formatOfPage = (pagina: { largura: number; altura: number }) =>
  READY_FORMATS.findIndex(
    (f) =>
      (f.largura === pagina.largura && f.altura === pagina.altura) ||
      (f.largura === pagina.altura && f.altura === pagina.largura),
  );

/** A ready format's size in the page's current orientation. */
export function formatSize(format: { largura: number; altura: number }, pagina: { largura: number; altura: number }) {
  const long = Math.max(format.largura, format.altura);
  const short = Math.min(format.largura, format.altura);
  return orientationOf(pagina.largura, pagina.altura) === "paisagem"
    ? { largura: long, altura: short }
    : { largura: short, altura: long };
}

/** The art's rectangle on the page with bleed, in mm from the bleed's corner (1000 × 1000 px without a size). */
export function artRectangle(layout: ConviteLayout) {
  const { pagina, arte } = layout;
  const sized = arte.largura > 0 && arte.altura > 0;
  const fullW = pagina.largura + 2 * pagina.sangria;
  const fullH = pagina.altura + 2 * pagina.sangria;
  // The renderer's own fit, so that the photos land where the art is drawn.
  const r = fitImage(sized ? arte.largura : 1000, sized ? arte.altura : 1000, fullW, fullH, arte.encaixe);
  return { x: r.x, y: r.y, largura: r.w, altura: r.h };
}

/**
 * Plants photos under the art's windows: window k goes to the k-th photo element (its box replaced,
 * cover, square corners), windows beyond the photos create new photos; 1 mm of overlap on each side
 * hides the seam. The art then goes on top as a frame.
 */
export function fitPhotosToWindows(layout: ConviteLayout, windows: readonly TransparentWindow[]): ConviteLayout {
  const rect = artRectangle(layout);
  const bleed = layout.pagina.sangria;
  const boxes = windows.map((w) => ({
    x: round01(rect.x + w.x * rect.largura - bleed - 1),
    y: round01(rect.y + w.y * rect.altura - bleed - 1),
    largura: round01(w.largura * rect.largura + 2),
    altura: round01(w.altura * rect.altura + 2),
  }));
  const photoIds = layout.elementos.filter((e): e is FotoElemento => e.tipo === "foto").map((e) => e.id);
  let next: ConviteLayout = layout;
  boxes.forEach((box, k) => {
    const id = photoIds[k];
    if (id !== undefined) {
      next = updateElement(next, id, { ...box, encaixe: "cover", forma: "retangulo", raio: 0 } as Partial<FotoElemento>);
    } else {
      const photo = newElement("foto", {
        ...box,
        indiceFoto: nextPhotoIndex(next.elementos),
        nome: `Foto no vazado ${k + 1}`,
      });
      next = insertElement(next, photo);
    }
  });
  const onTop = setArtIndex(next, next.elementos.length);
  return { ...onTop, arte: { ...onTop.arte, camada: "frente" } };
}

const HEX3 = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i;
const HEX6 = /^#[0-9a-f]{6}$/i;
const RGB = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)$/i;

/** A colour as the six-digit hexadecimal a colour picker takes (black when it cannot be read). */
export function toPickerColour(value: string | null | undefined): string {
  const text = (value ?? "").trim();
  if (HEX6.test(text)) return text.toLowerCase();
  const short = HEX3.exec(text);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`.toLowerCase();
  const rgb = RGB.exec(text);
  if (rgb) {
    const hex = (v: string | undefined) => Math.min(255, Math.round(Number(v))).toString(16).padStart(2, "0");
    return `#${hex(rgb[1])}${hex(rgb[2])}${hex(rgb[3])}`;
  }
  return "#000000";
}
