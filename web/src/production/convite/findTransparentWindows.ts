// The search for the see-through windows of a class art: the transparent regions of the PNG under
// which the graduate's photo is planted. The pixel part is a plain function over RGBA pixels, so
// it runs the same in the page and in tests; loading and shrinking the art is kept apart.

/** A transparent window of an art; position and size are fractions of the art's size. */
export type TransparentWindow = {
  x: number;
  y: number;
  largura: number;
  altura: number;
  /** Transparent pixels over the window's box area. */
  preenchimento: number;
  /** Transparent pixels over all the art's pixels. */
  area: number;
};

export type FindWindowsOptions = {
  /** A pixel is transparent when its alpha is below this. */
  limiteAlpha?: number;
  /** Regions smaller than this fraction of all pixels are specks. */
  areaMinima?: number;
  maximo?: number;
  /** The longer side of the copy that is searched, in pixels. */
  resolucao?: number;
};

/** Pixels as an ImageData gives them: RGBA, row by row. */
export type RgbaPixels = { width: number; height: number; data: ArrayLike<number> };

const DEFAULTS = { limiteAlpha: 24, areaMinima: 0.005, maximo: 6, resolucao: 600 } as const;

const settle = (options: FindWindowsOptions) => ({
  limiteAlpha: options.limiteAlpha ?? DEFAULTS.limiteAlpha,
  areaMinima: options.areaMinima ?? DEFAULTS.areaMinima,
  maximo: options.maximo ?? DEFAULTS.maximo,
  resolucao: options.resolucao ?? DEFAULTS.resolucao,
});

type Region = { count: number; minX: number; minY: number; maxX: number; maxY: number; border: boolean };

/**
 * The transparent windows of the pixels, largest first. Regions are the 4-connected runs of
 * transparent pixels; when some do not touch the border, those touching it are dropped (the clear
 * surround of a frame is not a window).
 */
export function windowsInPixels(pixels: RgbaPixels, options: FindWindowsOptions = {}): TransparentWindow[] {
  const { limiteAlpha, areaMinima, maximo } = settle(options);
  const { width, height, data } = pixels;
  const total = width * height;
  if (total <= 0) return [];

  // 0 = opaque, 1 = transparent and not yet reached, 2 = reached.
  const state = new Uint8Array(total);
  for (let i = 0; i < total; i++) if ((data[i * 4 + 3] ?? 255) < limiteAlpha) state[i] = 1;

  // One explicit queue shared by every fill: a whole transparent art would overflow the call
  // stack of a recursive fill, and each pixel enters the queue at most once.
  const queue = new Int32Array(total);
  const regions: Region[] = [];
  const lastX = width - 1;
  const lastY = height - 1;

  for (let start = 0; start < total; start++) {
    if (state[start] !== 1) continue;
    state[start] = 2;
    let head = 0;
    let tail = 0;
    queue[tail++] = start;
    const region: Region = { count: 0, minX: width, minY: height, maxX: -1, maxY: -1, border: false };
    while (head < tail) {
      const p = queue[head++]!;
      const x = p % width;
      const y = (p - x) / width;
      region.count++;
      if (x < region.minX) region.minX = x;
      if (x > region.maxX) region.maxX = x;
      if (y < region.minY) region.minY = y;
      if (y > region.maxY) region.maxY = y;
      if (x === 0 || y === 0 || x === lastX || y === lastY) region.border = true;
      if (x > 0 && state[p - 1] === 1) {
        state[p - 1] = 2;
        queue[tail++] = p - 1;
      }
      if (x < lastX && state[p + 1] === 1) {
        state[p + 1] = 2;
        queue[tail++] = p + 1;
      }
      if (y > 0 && state[p - width] === 1) {
        state[p - width] = 2;
        queue[tail++] = p - width;
      }
      if (y < lastY && state[p + width] === 1) {
        state[p + width] = 2;
        queue[tail++] = p + width;
      }
    }
    regions.push(region);
  }

  const kept = regions.filter((r) => r.count >= areaMinima * total);
  const inner = kept.filter((r) => !r.border);
  const chosen = inner.length > 0 ? inner : kept;
  return chosen
    .map((r) => {
      const w = r.maxX - r.minX + 1;
      const h = r.maxY - r.minY + 1;
      return {
        x: r.minX / width,
        y: r.minY / height,
        largura: w / width,
        altura: h / height,
        preenchimento: r.count / (w * h),
        area: r.count / total,
      };
    })
    .sort((a, b) => b.area - a.area)
    .slice(0, Math.max(0, maximo));
}

/** The size of the copy that is searched: the longer side at most `resolucao`, at least 1 px. */
export function searchSize(width: number, height: number, resolucao: number = DEFAULTS.resolucao) {
  const scale = Math.min(1, resolucao / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export type FindWindowsDeps = {
  /** Loads the art; the editor passes the renderer's cached loader (remote arts come as local copies). */
  loadImage: (source: string) => Promise<{ image: CanvasImageSource; width: number; height: number }>;
  createCanvas?: (width: number, height: number) => HTMLCanvasElement;
};

const plainCanvas = (width: number, height: number) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
};

/** The transparent windows of the art at `source`, largest first. Fails with a user's message. */
export async function findTransparentWindows(
  source: string,
  options: FindWindowsOptions,
  deps: FindWindowsDeps,
): Promise<TransparentWindow[]> {
  const settled = settle(options);
  const art = await deps.loadImage(source);
  const size = searchSize(art.width, art.height, settled.resolucao);
  const canvas = (deps.createCanvas ?? plainCanvas)(size.width, size.height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new Error("Canvas indisponível para analisar a arte.");
  context.clearRect(0, 0, size.width, size.height);
  context.drawImage(art.image, 0, 0, size.width, size.height);
  let pixels: ImageData;
  try {
    // A copy from another origin taints the canvas and its pixels cannot be read.
    pixels = context.getImageData(0, 0, size.width, size.height);
  } catch {
    throw new Error("Não foi possível ler a arte para achar o vazado. Reimporte o arquivo PNG.");
  }
  return windowsInPixels(pixels, settled);
}
