// A stand-in for the webview's canvas under the rendering engine, for the image tools' tests.
import type { RenderEnv } from "../imaging";

/**
 * A 4000×3000 photo of one warm colour. The encoder's picture is named by its size and first
 * developed pixel, and handed out as the object URL, so a thumbnail's URL says what was rendered.
 */
export function developingEnv() {
  let pixels: Uint8ClampedArray | null = null;
  const pictures = new WeakMap<Blob, string>();
  const env: RenderEnv = {
    decodeOriented: async () => ({ bitmap: { close: () => {} } as ImageBitmap, pending: 1, width: 4000, height: 3000 }),
    drawOriented: () => {},
    createCanvas: (width, height) =>
      ({
        width,
        height,
        getContext: () => ({
          getImageData: (_x: number, _y: number, w: number, h: number) => {
            const data = new Uint8ClampedArray(w * h * 4);
            for (let i = 0; i < data.length; i += 4) data.set([200, 120, 40, 255], i);
            return { data };
          },
          putImageData: (img: { data: Uint8ClampedArray }) => {
            pixels = img.data;
          },
        }),
      }) as unknown as OffscreenCanvas,
    encodeJpeg: async (canvas) => {
      const blob = new Blob(["jpeg"]);
      pictures.set(blob, `blob:${canvas.width}x${canvas.height}/rgb(${Array.from(pixels!.subarray(0, 3)).join(",")})`);
      return blob;
    },
  };
  return { env, toUrl: (blob: Blob) => pictures.get(blob) ?? "blob:unknown" };
}
