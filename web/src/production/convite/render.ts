// Drawing an invitation onto a canvas at any resolution: the page, its elements bottom to top, the
// class art at its place among them, and the trim guide. One element that fails is skipped so that
// a bad decoration never costs a whole batch; only a missing canvas fails a render.

import { artIndex, mmToPx, ptToPx } from "./layout";
import { pageImageCache, type ImageLoader, type LoadedImage } from "./imageCache";
import { applyCaixa, conviteValues, exampleValues, fillPattern, type ConviteValores } from "./variables";
import type {
  ClipShape,
  ConviteFiltro,
  ConviteItem,
  ConviteLayout,
  ConviteSombra,
  Encaixe,
  FormaElemento,
  FormaShape,
  FotoElemento,
  ImagemElemento,
  TextoElemento,
} from "./types";

export const CANVAS_UNAVAILABLE = "Canvas indisponível.";
export const BLOB_FAILED = "Falha ao gerar a imagem.";

type Ctx = CanvasRenderingContext2D;
export type ConviteCanvas = HTMLCanvasElement;

// ---- geometry

export type Rect = { x: number; y: number; w: number; h: number };

/**
 * Where an iw × ih image goes in a w × h box: stretched, or scaled to fit inside ("contain") or to
 * fill ("cover") times the zoom (at least 0.05), centred, then moved by the offsets (−1..1) times
 * the free room on each axis, so ±1 lines an overflowing photo up with one edge.
 */
export function fitImage(iw: number, ih: number, w: number, h: number, encaixe: Encaixe, zoom = 1, offsetX = 0, offsetY = 0): Rect {
  if (encaixe === "esticar" || iw <= 0 || ih <= 0) return { x: 0, y: 0, w, h };
  const base = encaixe === "contain" ? Math.min(w / iw, h / ih) : Math.max(w / iw, h / ih);
  const scale = base * Math.max(zoom, 0.05);
  const dw = iw * scale;
  const dh = ih * scale;
  const freeX = (w - dw) / 2;
  const freeY = (h - dh) / 2;
  return { x: freeX + offsetX * Math.abs(freeX), y: freeY + offsetY * Math.abs(freeY), w: dw, h: dh };
}

/** Traces a shape in a w × h box at the origin. */
export function shapePath(ctx: Ctx, forma: FormaShape, w: number, h: number, raio: number): void {
  ctx.beginPath();
  switch (forma) {
    case "arredondado": {
      const r = Math.max(0, Math.min(raio, w / 2, h / 2));
      ctx.moveTo(r, 0);
      ctx.arcTo(w, 0, w, h, r);
      ctx.arcTo(w, h, 0, h, r);
      ctx.arcTo(0, h, 0, 0, r);
      ctx.arcTo(0, 0, w, 0, r);
      break;
    }
    case "circulo":
      ctx.arc(w / 2, h / 2, Math.min(w, h) / 2, 0, Math.PI * 2);
      break;
    case "elipse":
      ctx.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
      break;
    case "losango":
      ctx.moveTo(w / 2, 0);
      ctx.lineTo(w, h / 2);
      ctx.lineTo(w / 2, h);
      ctx.lineTo(0, h / 2);
      break;
    case "arco":
      ctx.moveTo(0, h);
      ctx.lineTo(0, w / 2);
      ctx.arc(w / 2, w / 2, w / 2, Math.PI, 0);
      ctx.lineTo(w, h);
      break;
    case "linha":
      ctx.moveTo(0, h / 2);
      ctx.lineTo(w, h / 2);
      return;
    default:
      ctx.rect(0, 0, w, h);
      return;
  }
  ctx.closePath();
}

// ---- text layout

export type TextLayout = { sizePx: number; lines: string[] };

/** Width of a text at a size, letter spacing included. */
export type MeasureText = (text: string, sizePx: number) => number;

function wrapLines(text: string, maxWidth: number, sizePx: number, quebrar: boolean, measure: MeasureText): string[] {
  const own = text.split(/\r?\n/);
  if (!quebrar) return own;
  return own.flatMap((line) => {
    const words = line.split(/\s+/).filter((w) => w !== "");
    if (words.length === 0) return [""];
    const out: string[] = [];
    let current = "";
    for (const word of words) {
      const candidate = current ? `${current} ${word}` : word;
      if (current && measure(candidate, sizePx) > maxWidth) {
        out.push(current);
        current = word;
      } else current = candidate;
    }
    out.push(current);
    return out;
  });
}

/**
 * The text's lines and font size in a box: greedy word wrapping with `quebrar`; with `autoAjuste`
 * the size shrinks by 4% a try while the block is taller or a line wider than the box, down to a
 * quarter of the size (at least 2 pt).
 */
export function layoutText(
  text: string,
  box: { w: number; h: number },
  el: Pick<TextoElemento, "tamanho" | "alturaLinha" | "autoAjuste" | "quebrar">,
  dpi: number,
  measure: MeasureText,
): TextLayout {
  let sizePx = ptToPx(el.tamanho, dpi);
  let lines = wrapLines(text, box.w, sizePx, el.quebrar, measure);
  if (!el.autoAjuste) return { sizePx, lines };
  const floor = ptToPx(Math.max(el.tamanho / 4, 2), dpi);
  const fits = () =>
    lines.length * sizePx * el.alturaLinha <= box.h && lines.every((line) => measure(line, sizePx) <= box.w);
  while (!fits() && sizePx > floor) {
    sizePx = Math.max(floor, sizePx * 0.96);
    lines = wrapLines(text, box.w, sizePx, el.quebrar, measure);
  }
  return { sizePx, lines };
}

// ---- filters

export const filterString = (f: ConviteFiltro, dpi: number): string =>
  [
    f.brilho !== 1 ? `brightness(${f.brilho})` : "",
    f.contraste !== 1 ? `contrast(${f.contraste})` : "",
    f.saturacao !== 1 ? `saturate(${f.saturacao})` : "",
    f.sepia > 0 ? `sepia(${f.sepia})` : "",
    f.desfoque > 0 ? `blur(${mmToPx(f.desfoque, dpi)}px)` : "",
  ].filter(Boolean).join(" ");

let filterSupport: boolean | null = null;

// WebKitGTK's canvas has long ignored `filter`: the property may be missing, or present but inert.
function supportsCtxFilter(ctx: Ctx): boolean {
  if (filterSupport !== null) return filterSupport;
  const probe = ctx as Ctx & { filter?: string };
  if (typeof probe.filter !== "string") return (filterSupport = false);
  const before = probe.filter;
  probe.filter = "blur(2px)";
  const ok = probe.filter === "blur(2px)";
  probe.filter = before;
  return (filterSupport = ok);
}

const clamp255 = (v: number) => (v < 0 ? 0 : v > 255 ? 255 : v);

/**
 * The colour filters on RGBA pixels, in place, with the matrices that CSS filters use (brightness,
 * contrast, saturate, sepia in that order), then a box blur of the given radius in pixels.
 */
export function applyPixelFilters(data: Uint8ClampedArray, width: number, height: number, f: ConviteFiltro, blurPx: number): void {
  const s = f.saturacao;
  const sat = [
    0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
  ];
  const k = 1 - Math.min(1, Math.max(0, f.sepia));
  const sep = [
    0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k,
    0.349 - 0.349 * k, 0.686 + 0.314 * k, 0.168 - 0.168 * k,
    0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k,
  ];
  const colour = f.brilho !== 1 || f.contraste !== 1 || f.saturacao !== 1 || f.sepia > 0;
  if (colour) {
    for (let i = 0; i < data.length; i += 4) {
      let r = data[i]! * f.brilho;
      let g = data[i + 1]! * f.brilho;
      let b = data[i + 2]! * f.brilho;
      if (f.contraste !== 1) {
        r = (r - 127.5) * f.contraste + 127.5;
        g = (g - 127.5) * f.contraste + 127.5;
        b = (b - 127.5) * f.contraste + 127.5;
      }
      r = clamp255(r); g = clamp255(g); b = clamp255(b);
      if (s !== 1) {
        const [r2, g2, b2] = [sat[0]! * r + sat[1]! * g + sat[2]! * b, sat[3]! * r + sat[4]! * g + sat[5]! * b, sat[6]! * r + sat[7]! * g + sat[8]! * b];
        r = clamp255(r2); g = clamp255(g2); b = clamp255(b2);
      }
      if (f.sepia > 0) {
        const [r2, g2, b2] = [sep[0]! * r + sep[1]! * g + sep[2]! * b, sep[3]! * r + sep[4]! * g + sep[5]! * b, sep[6]! * r + sep[7]! * g + sep[8]! * b];
        r = clamp255(r2); g = clamp255(g2); b = clamp255(b2);
      }
      data[i] = r; data[i + 1] = g; data[i + 2] = b;
    }
  }
  if (blurPx >= 0.5) boxBlur(data, width, height, blurPx);
}

// Three box passes approximate a Gaussian of the given deviation. Colours are weighted by alpha so
// that transparent surroundings do not bleed dark fringes into the picture.
function boxBlur(data: Uint8ClampedArray, width: number, height: number, sigma: number): void {
  const radius = Math.max(1, Math.round((Math.sqrt(4 * sigma * sigma + 1) - 1) / 2));
  const n = width * height;
  const ch = [new Float32Array(n), new Float32Array(n), new Float32Array(n), new Float32Array(n)];
  for (let p = 0; p < n; p++) {
    const a = data[p * 4 + 3]! / 255;
    ch[0]![p] = data[p * 4]! * a;
    ch[1]![p] = data[p * 4 + 1]! * a;
    ch[2]![p] = data[p * 4 + 2]! * a;
    ch[3]![p] = data[p * 4 + 3]!;
  }
  const tmp = new Float32Array(n);
  const pass = (src: Float32Array, dst: Float32Array, len: number, lines: number, step: number, lineStep: number) => {
    const win = radius * 2 + 1;
    for (let l = 0; l < lines; l++) {
      const base = l * lineStep;
      let sum = 0;
      for (let i = -radius; i <= radius; i++) sum += src[base + Math.min(len - 1, Math.max(0, i)) * step]!;
      for (let i = 0; i < len; i++) {
        dst[base + i * step] = sum / win;
        sum += src[base + Math.min(len - 1, i + radius + 1) * step]! - src[base + Math.max(0, i - radius) * step]!;
      }
    }
  };
  for (const c of ch) {
    for (let i = 0; i < 3; i++) {
      pass(c, tmp, width, height, 1, width);
      pass(tmp, c, height, width, width, 1);
    }
  }
  for (let p = 0; p < n; p++) {
    const a = ch[3]![p]!;
    const inv = a > 0 ? 255 / a : 0;
    data[p * 4] = ch[0]![p]! * inv;
    data[p * 4 + 1] = ch[1]![p]! * inv;
    data[p * 4 + 2] = ch[2]![p]! * inv;
    data[p * 4 + 3] = a;
  }
}

// ---- canvases

function newCanvas(w: number, h: number): ConviteCanvas {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.ceil(w));
  canvas.height = Math.max(1, Math.ceil(h));
  return canvas;
}

function context(canvas: ConviteCanvas): Ctx {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(CANVAS_UNAVAILABLE);
  return ctx;
}

/** A canvas's backing store given back at once instead of at the next collection. */
export function releaseCanvas(canvas: ConviteCanvas): void {
  canvas.width = 0;
  canvas.height = 0;
}

// ---- drawing

export type RenderOptions = {
  dpi?: number;
  /** Full resolution: server originals first (proofs in high quality, outputs). */
  alta?: boolean;
  /** Position of the row in the batch, from 0. */
  indice?: number;
  total?: number;
  /** The trim line when the page has a bleed. */
  guias?: boolean;
  /** Multiplies the art's opacity (the editor fades it). */
  arteFantasma?: number;
  /** Draw into this canvas (resized) instead of a new one. */
  canvas?: ConviteCanvas;
  /** Image loading; the page's cache by default. */
  imagens?: ImageLoader;
  /**
   * Photos at the size they are drawn (previews and proofs): the loader may give a reduced copy
   * instead of decoding the original. Without it, photos are read at full size and let go once
   * drawn (outputs, one invitation at a time).
   */
  reduzir?: boolean;
};

type Env = {
  ctx: Ctx; dpi: number; alta: boolean; reduzir: boolean; values: ConviteValores; imagens: ImageLoader; item: ConviteItem | null;
};

const px = (env: Env, mm: number) => mmToPx(mm, env.dpi);

function withShadow(env: Env, sombra: ConviteSombra): void {
  if (!sombra.ativa) return;
  env.ctx.shadowColor = sombra.cor;
  env.ctx.shadowBlur = px(env, sombra.desfoque);
  env.ctx.shadowOffsetX = px(env, sombra.x);
  env.ctx.shadowOffsetY = px(env, sombra.y);
}

function clearShadow(ctx: Ctx): void {
  ctx.shadowColor = "rgba(0,0,0,0)";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
}

type Picture = {
  image: LoadedImage;
  encaixe: Encaixe;
  zoom?: number;
  offsetX?: number;
  offsetY?: number;
  espelhar?: boolean;
  forma: ClipShape;
  raio: number;
  filtro: ConviteFiltro;
  sombra: ConviteSombra;
  mascara?: LoadedImage | null;
};

/**
 * A picture in the w × h box at the origin: fitted, mirrored and filtered on a layer of the box's
 * size, clipped to its shape and masked there, then laid down with its shadow, so the shadow
 * follows the clipped outline rather than the whole image.
 */
function drawPicture(env: Env, w: number, h: number, pic: Picture): void {
  const lw = Math.max(1, Math.ceil(w));
  const lh = Math.max(1, Math.ceil(h));
  const fitted = newCanvas(lw, lh);
  const layer = newCanvas(lw, lh);
  try {
    const fctx = context(fitted);
    fctx.imageSmoothingEnabled = true;
    fctx.imageSmoothingQuality = "high";
    const filter = filterString(pic.filtro, env.dpi);
    const native = filter !== "" && supportsCtxFilter(fctx);
    if (native) (fctx as Ctx & { filter: string }).filter = filter;
    const r = fitImage(pic.image.width, pic.image.height, w, h, pic.encaixe, pic.zoom ?? 1, pic.offsetX ?? 0, pic.offsetY ?? 0);
    if (pic.espelhar) {
      fctx.translate(w, 0);
      fctx.scale(-1, 1);
    }
    fctx.drawImage(pic.image.image, r.x, r.y, r.w, r.h);
    if (filter !== "" && !native) {
      const pixels = fctx.getImageData(0, 0, lw, lh);
      applyPixelFilters(pixels.data, lw, lh, pic.filtro, px(env, pic.filtro.desfoque));
      fctx.putImageData(pixels, 0, 0);
    }
    const lctx = context(layer);
    shapePath(lctx, pic.forma, w, h, px(env, pic.raio));
    lctx.clip();
    lctx.drawImage(fitted, 0, 0);
    if (pic.mascara) {
      lctx.globalCompositeOperation = "destination-in";
      lctx.drawImage(pic.mascara.image, 0, 0, w, h);
    }
    env.ctx.save();
    withShadow(env, pic.sombra);
    env.ctx.drawImage(layer, 0, 0, lw, lh);
    env.ctx.restore();
  } finally {
    releaseCanvas(fitted);
    releaseCanvas(layer);
  }
}

async function firstLoading(env: Env, nome: string, sources: string[], lado?: number): Promise<{ src: string; image: LoadedImage } | null> {
  for (const src of sources) {
    try {
      return { src, image: await env.imagens.load(src, lado) };
    } catch {
      console.warn("[convite] fonte indisponível para", nome, src, "— tentando a próxima");
    }
  }
  return null;
}

const unique = (list: Array<string | null | undefined>): string[] =>
  [...new Set(list.filter((s): s is string => typeof s === "string" && s !== ""))];

async function drawFoto(env: Env, el: FotoElemento, w: number, h: number): Promise<void> {
  const foto = env.item?.fotos[el.indiceFoto] ?? null;
  const sources = foto
    ? unique([
        foto.localPath ? env.imagens.localUrl(foto.localPath) : null,
        ...(env.alta ? [foto.url, foto.thumbUrl] : [foto.thumbUrl, foto.url]),
      ])
    : [];
  const framing = env.item?.enquadramento[el.id] ?? el;
  // Whatever the fit, a picture whose shorter side covers the box's longer side at the zoom has
  // every pixel the box shows.
  const lado = env.reduzir ? Math.ceil(Math.max(w, h) * Math.max(1, framing.zoom ?? 1)) : undefined;
  const loaded = sources.length > 0 ? await firstLoading(env, env.item?.formandoNome ?? el.nome, sources, lado) : null;
  if (loaded) {
    try {
      const mascara = el.mascaraUrl ? await env.imagens.load(el.mascaraUrl).catch(() => null) : null;
      drawPicture(env, w, h, {
        image: loaded.image, encaixe: el.encaixe, zoom: framing.zoom, offsetX: framing.offsetX, offsetY: framing.offsetY, espelhar: el.espelhar,
        forma: el.forma, raio: el.raio, filtro: el.filtro, sombra: el.sombra, mascara,
      });
    } finally {
      if (!env.reduzir) env.imagens.forget?.(loaded.src);
    }
  } else {
    const { ctx } = env;
    shapePath(ctx, el.forma, w, h, px(env, el.raio));
    ctx.fillStyle = "rgba(120,130,150,0.18)";
    ctx.fill();
    const dash = px(env, 2);
    ctx.setLineDash([dash, dash]);
    ctx.lineWidth = Math.max(1, px(env, 0.3));
    ctx.strokeStyle = "rgba(120,130,150,0.5)";
    ctx.stroke();
    ctx.setLineDash([]);
  }
  if (el.borda.largura > 0) {
    shapePath(env.ctx, el.forma, w, h, px(env, el.raio));
    env.ctx.lineWidth = px(env, el.borda.largura);
    env.ctx.strokeStyle = el.borda.cor;
    env.ctx.stroke();
  }
}

async function drawImagem(env: Env, el: ImagemElemento, w: number, h: number): Promise<void> {
  if (!el.fonte) return;
  const image = await env.imagens.load(el.fonte);
  drawPicture(env, w, h, { image, encaixe: el.encaixe, forma: el.forma, raio: el.raio, filtro: el.filtro, sombra: el.sombra });
}

function drawForma(env: Env, el: FormaElemento, w: number, h: number): void {
  const { ctx } = env;
  withShadow(env, el.sombra);
  shapePath(ctx, el.forma, w, h, px(env, el.raio));
  if (el.forma === "linha") {
    ctx.lineWidth = Math.max(1, px(env, el.borda.largura > 0 ? el.borda.largura : 0.3));
    ctx.strokeStyle = el.cor;
    ctx.stroke();
    return;
  }
  ctx.fillStyle = el.cor;
  ctx.fill();
  clearShadow(ctx);
  if (el.borda.largura > 0) {
    ctx.lineWidth = px(env, el.borda.largura);
    ctx.strokeStyle = el.borda.cor;
    ctx.stroke();
  }
}

export const fontOf = (el: Pick<TextoElemento, "italico" | "peso" | "fonte">, sizePx: number): string =>
  `${el.italico ? "italic " : ""}${el.peso} ${sizePx}px ${el.fonte}`;

function drawTexto(env: Env, el: TextoElemento, w: number, h: number): void {
  const text = applyCaixa(fillPattern(el.texto, env.values), el.caixa).trim();
  if (text === "") return;
  const { ctx } = env;
  if (el.fundo) {
    shapePath(ctx, "arredondado", w, h, px(env, el.fundoRaio));
    ctx.fillStyle = el.fundo;
    ctx.fill();
  }
  const spacing = ptToPx(el.espacamento, env.dpi);
  const measure: MeasureText = (t, size) => {
    ctx.font = fontOf(el, size);
    const chars = Array.from(t).length;
    return ctx.measureText(t).width + (chars > 1 ? spacing * (chars - 1) : 0);
  };
  const { sizePx, lines } = layoutText(text, { w, h }, el, env.dpi, measure);
  ctx.font = fontOf(el, sizePx);
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  ctx.lineJoin = "round";
  const lineH = sizePx * el.alturaLinha;
  const block = lines.length * lineH;
  const top = el.alinhamentoVertical === "topo" ? 0 : el.alinhamentoVertical === "base" ? h - block : (h - block) / 2;
  const outline = el.contorno.largura > 0 ? px(env, el.contorno.largura) : 0;

  const paint = (line: string, x: number, y: number, op: "fill" | "stroke") => {
    const draw = (t: string, dx: number) => (op === "fill" ? ctx.fillText(t, dx, y) : ctx.strokeText(t, dx, y));
    if (spacing === 0) return draw(line, x);
    let dx = x;
    for (const ch of Array.from(line)) {
      draw(ch, dx);
      dx += ctx.measureText(ch).width + spacing;
    }
  };

  lines.forEach((line, i) => {
    const lineTop = top + i * lineH;
    const y = lineTop + lineH / 2;
    const lw = measure(line, sizePx);
    ctx.font = fontOf(el, sizePx);
    const x = el.alinhamento === "esquerda" ? 0 : el.alinhamento === "direita" ? w - lw : (w - lw) / 2;
    // The shadow falls once, from the first pass; the outline lies under the fill.
    ctx.save();
    withShadow(env, el.sombra);
    if (outline > 0) {
      // A stroke straddles the glyph edge and the fill covers its inner half: twice the width
      // leaves the asked width visible outside.
      ctx.lineWidth = outline * 2;
      ctx.strokeStyle = el.contorno.cor;
      paint(line, x, y, "stroke");
      clearShadow(ctx);
    }
    ctx.fillStyle = el.cor;
    paint(line, x, y, "fill");
    ctx.restore();
    if (el.sublinhado) {
      ctx.fillStyle = el.cor;
      const thick = Math.max(1, sizePx * 0.05);
      ctx.fillRect(x, lineTop + sizePx * 1.05 - thick / 2, lw, thick);
    }
  });
}

async function drawArte(env: Env, layout: ConviteLayout, W: number, H: number, fantasma: number): Promise<void> {
  const { arte } = layout;
  const sources = unique(env.alta ? [arte.url, arte.dataUrl] : [arte.dataUrl, arte.url]);
  if (sources.length === 0) return;
  let image: LoadedImage | null = null;
  for (const src of sources) {
    image = await env.imagens.load(src).catch(() => null);
    if (image) break;
  }
  if (!image) {
    console.warn("[convite] arte indisponível", layout.nome);
    return;
  }
  const r = fitImage(image.width, image.height, W, H, arte.encaixe);
  env.ctx.save();
  env.ctx.globalAlpha = Math.min(1, Math.max(0, arte.opacidade * fantasma));
  env.ctx.drawImage(image.image, r.x, r.y, r.w, r.h);
  env.ctx.restore();
}

/** Draws a layout for a row (or the example values without one) and answers the canvas. */
export async function renderConvite(layout: ConviteLayout, item: ConviteItem | null, options: RenderOptions = {}): Promise<ConviteCanvas> {
  const dpi = options.dpi ?? layout.pagina.dpi;
  const bleed = mmToPx(layout.pagina.sangria, dpi);
  const W = Math.max(1, Math.round(mmToPx(layout.pagina.largura + 2 * layout.pagina.sangria, dpi)));
  const H = Math.max(1, Math.round(mmToPx(layout.pagina.altura + 2 * layout.pagina.sangria, dpi)));
  const canvas = options.canvas ?? document.createElement("canvas");
  canvas.width = W;
  canvas.height = H;
  const ctx = context(canvas);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, W, H);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.fillStyle = layout.pagina.fundo || "#ffffff";
  ctx.fillRect(0, 0, W, H);

  const env: Env = {
    ctx, dpi, alta: options.alta ?? false, reduzir: options.reduzir ?? false, item, imagens: options.imagens ?? pageImageCache(),
    values: item ? conviteValues(layout, item, options.indice ?? 0, options.total ?? 1) : exampleValues(layout),
  };
  const art = artIndex(layout);
  const fantasma = options.arteFantasma ?? 1;

  for (let i = 0; i <= layout.elementos.length; i++) {
    if (i === art) await drawArte(env, layout, W, H, fantasma);
    const el = layout.elementos[i];
    if (!el || !el.visivel || el.largura <= 0 || el.altura <= 0) continue;
    const w = mmToPx(el.largura, dpi);
    const h = mmToPx(el.altura, dpi);
    ctx.save();
    try {
      ctx.globalAlpha = Math.min(1, Math.max(0, el.opacidade));
      ctx.translate(mmToPx(el.x, dpi) + bleed + w / 2, mmToPx(el.y, dpi) + bleed + h / 2);
      ctx.rotate((el.rotacao * Math.PI) / 180);
      ctx.translate(-w / 2, -h / 2);
      switch (el.tipo) {
        case "foto":
          await drawFoto(env, el, w, h);
          break;
        case "imagem":
          await drawImagem(env, el, w, h);
          break;
        case "texto":
          drawTexto(env, el, w, h);
          break;
        default:
          drawForma(env, el, w, h);
      }
    } catch (error) {
      console.warn("[convite] elemento não desenhado", el.nome, error);
    } finally {
      ctx.restore();
    }
  }

  if (options.guias && bleed > 0) {
    ctx.save();
    ctx.setLineDash([6, 6]);
    ctx.lineWidth = 1;
    ctx.strokeStyle = "rgba(220,60,60,0.6)";
    ctx.strokeRect(bleed, bleed, W - 2 * bleed, H - 2 * bleed);
    ctx.restore();
  }
  return canvas;
}

export type BlobOptions = { formato: "jpg" | "png"; qualidade?: number; indice?: number; total?: number; dpi?: number; imagens?: ImageLoader };

/** A row's invitation at full resolution as a JPEG or PNG. */
export async function renderConviteBlob(layout: ConviteLayout, item: ConviteItem | null, options: BlobOptions): Promise<Blob> {
  const canvas = await renderConvite(layout, item, {
    alta: true, dpi: options.dpi ?? layout.pagina.dpi,
    ...(options.indice !== undefined ? { indice: options.indice } : {}),
    ...(options.total !== undefined ? { total: options.total } : {}),
    ...(options.imagens ? { imagens: options.imagens } : {}),
  });
  try {
    const type = options.formato === "png" ? "image/png" : "image/jpeg";
    const blob = await new Promise<Blob | null>((resolve) => {
      try {
        canvas.toBlob(resolve, type, options.formato === "png" ? undefined : (options.qualidade ?? 0.95));
      } catch {
        resolve(null);
      }
    });
    if (!blob) throw new Error(BLOB_FAILED);
    return blob;
  } finally {
    releaseCanvas(canvas);
  }
}
