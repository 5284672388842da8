// Types of the small JPEG maker (jpeg.mjs) for the page's TypeScript tests.

export function encodeJpeg(width: number, height: number, colourAt: (x: number, y: number) => [number, number, number],
  options?: { step?: number }): Uint8Array<ArrayBuffer>;
export function solidJpeg(width: number, height: number, rgb: [number, number, number]): Uint8Array<ArrayBuffer>;
