import { describe, expect, it, vi } from "vitest";
import { createImageCache, type ImageCacheDeps } from "./imageCache";

function deps(isDesktopApp: boolean, failing = new Set<string>()) {
  let n = 0;
  const d = {
    isDesktopApp,
    downloadImage: vi.fn(async (url: string) => `asset://localhost/cache/${url.split("/").pop()}`),
    fetchBlob: vi.fn(async (_url: string) => new Blob(["x"])),
    fetchRemote: vi.fn(async () => new Blob(["y"])),
    createObjectURL: vi.fn(() => `blob:${++n}`),
    revokeObjectURL: vi.fn(),
    decode: vi.fn(async (url: string) => {
      if (failing.has(url)) throw new Error("decode");
      return { image: {} as CanvasImageSource, width: 1, height: 1, url } as never;
    }),
    localUrl: (p: string) => p,
  } satisfies ImageCacheDeps;
  return d;
}

describe("image cache", () => {
  it("copies remote images through the preview cache in the app, once", async () => {
    const d = deps(true);
    const cache = createImageCache(d);
    await cache.load("https://cdn.x/a.jpg");
    await cache.load("https://cdn.x/a.jpg");
    await cache.load("data:image/png;base64,AA");
    expect(d.downloadImage).toHaveBeenCalledTimes(1);
    expect(d.decode.mock.calls.map((c) => c[0])).toEqual(["blob:1", "data:image/png;base64,AA"]);
  });

  it("reads a host that the preview cache refuses through the native client", async () => {
    const d = deps(true);
    d.downloadImage.mockRejectedValueOnce("O domínio informado não é permitido para download.");
    await createImageCache(d).load("http://127.0.0.11:18080/a.jpg");
    expect(d.fetchRemote).toHaveBeenCalledWith("http://127.0.0.11:18080/a.jpg");
    expect(d.decode).toHaveBeenCalledWith("blob:1");
  });

  it("loads remote images directly in a browser", async () => {
    const d = deps(false);
    await createImageCache(d).load("https://cdn.x/a.jpg");
    expect(d.downloadImage).not.toHaveBeenCalled();
    expect(d.decode).toHaveBeenCalledWith("https://cdn.x/a.jpg");
  });

  it("forgets a failed load so the next one retries, with the user's message", async () => {
    const failing = new Set(["data:bad"]);
    const d = deps(true, failing);
    const cache = createImageCache(d);
    await expect(cache.load("data:bad")).rejects.toThrow("Não foi possível carregar a imagem.");
    failing.clear();
    await expect(cache.load("data:bad")).resolves.toBeTruthy();
    expect(d.decode).toHaveBeenCalledTimes(2);
  });

  it("drops the least recently used beyond its cap and revokes their copies", async () => {
    const d = deps(true);
    const cache = createImageCache(d, 2);
    await cache.load("https://x/1.jpg");
    await cache.load("https://x/2.jpg");
    await cache.load("https://x/1.jpg");
    await cache.load("https://x/3.jpg");
    await Promise.resolve();
    expect(d.revokeObjectURL).toHaveBeenCalledWith("blob:2");
    await cache.load("https://x/1.jpg");
    expect(d.downloadImage).toHaveBeenCalledTimes(3);
  });

  it("reads a photo drawn small as the native side's copy at that size, in steps", async () => {
    const d = deps(true);
    const cache = createImageCache(d);
    await cache.load("https://cdn.x/a.jpg", 300);
    await cache.load("https://cdn.x/a.jpg", 380);
    await cache.load("asset://localhost/%2Ffotos%2Fb.jpg", 129);
    await cache.load("data:image/png;base64,AA", 300);
    expect(d.fetchBlob.mock.calls.map((c) => c[0])).toEqual(["asset://localhost/cache/a.jpg?lado=384"]);
    expect(d.decode.mock.calls.map((c) => c[0])).toEqual(["blob:1", "asset://localhost/%2Ffotos%2Fb.jpg?lado=256", "data:image/png;base64,AA"]);
    // The original is another entry: an output still reads it at full size.
    await cache.load("https://cdn.x/a.jpg");
    expect(d.fetchBlob.mock.calls.map((c) => c[0])).toEqual(["asset://localhost/cache/a.jpg?lado=384", "asset://localhost/cache/a.jpg"]);
  });

  it("reads full size where no copy can be made: in a browser, or from a host the preview cache refuses", async () => {
    const browser = deps(false);
    await createImageCache(browser).load("https://cdn.x/a.jpg", 300);
    expect(browser.decode).toHaveBeenCalledWith("https://cdn.x/a.jpg");
    const app = deps(true);
    app.downloadImage.mockRejectedValueOnce("O domínio informado não é permitido para download.");
    await createImageCache(app).load("http://127.0.0.11:18080/a.jpg", 300);
    expect(app.fetchRemote).toHaveBeenCalledWith("http://127.0.0.11:18080/a.jpg");
  });

  it("lets go of a full-size image when asked, and reads it again next time", async () => {
    const d = deps(true);
    const cache = createImageCache(d);
    await cache.load("https://x/1.jpg");
    cache.forget!("https://x/1.jpg");
    await Promise.resolve();
    expect(d.revokeObjectURL).toHaveBeenCalledWith("blob:1");
    await cache.load("https://x/1.jpg");
    expect(d.downloadImage).toHaveBeenCalledTimes(2);
  });
});
