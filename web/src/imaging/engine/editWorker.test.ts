// @vitest-environment node
import { exifOrientationOf } from "../orientation";
import { createInProcessEditWorker, renderEditJob, type EditJob, type EditReply, type RenderEnv } from "./editWorker";
import { webviewRenderEnv } from "./editWorker";
import { applyAdjustments } from "./apply";

/** A JPEG head with an APP1 EXIF block holding one orientation entry. */
function jpegWithOrientation(value: number, little = true) {
  const w16 = (v: number) => (little ? [v & 255, v >> 8] : [v >> 8, v & 255]);
  const w32 = (v: number) => (little ? [v & 255, 0, 0, 0] : [0, 0, 0, v & 255]);
  const tiff = [...(little ? [0x49, 0x49] : [0x4d, 0x4d]), ...w16(42), ...w32(8), ...w16(1)];
  const entry = [...w16(274), ...w16(3), ...w32(1), ...w16(value), 0, 0, ...w32(0)];
  const payload = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff, ...entry];
  const xmp = [0xff, 0xe1, 0, 6, 0x68, 0x74, 0x74, 0x70]; // an APP1 that is not EXIF, skipped
  return Uint8Array.from([0xff, 0xd8, ...xmp, 0xff, 0xe1, 0, payload.length + 2, ...payload, 0xff, 0xd9]);
}

it.each([
  ["little-endian 6", jpegWithOrientation(6), 6],
  ["big-endian 8", jpegWithOrientation(8, false), 8],
  ["out of range", jpegWithOrientation(9), 1],
  ["not a JPEG", Uint8Array.from([0x89, 0x50, 0x4e, 0x47]), 1],
  ["truncated EXIF", jpegWithOrientation(6).subarray(0, 30), 1],
])("reads the EXIF orientation: %s", (_, bytes, want) => expect(exifOrientationOf(bytes)).toBe(want));

type Call = [string, ...unknown[]];

/** A canvas that records what is drawn; getImageData hands out grey pixels. */
function fakeCanvasEnv(options: { noContext?: boolean; encodeFails?: boolean } = {}) {
  const calls: Call[] = [];
  let closed = 0;
  const env: RenderEnv = {
    decodeOriented: webviewRenderEnv.decodeOriented,
    drawOriented: webviewRenderEnv.drawOriented,
    createCanvas: (width, height) => {
      const canvas = {
        width,
        height,
        getContext: () =>
          options.noContext
            ? null
            : {
                save: () => calls.push(["save"]),
                restore: () => calls.push(["restore"]),
                transform: (...m: number[]) => calls.push(["transform", ...m]),
                drawImage: (_: unknown, ...r: number[]) => calls.push(["drawImage", ...r]),
                getImageData: (_x: number, _y: number, w: number, h: number) => ({
                  data: new Uint8ClampedArray(w * h * 4).fill(100),
                }),
                putImageData: (img: { data: Uint8ClampedArray }) => calls.push(["put", img.data[0]]),
              },
      };
      return canvas as unknown as OffscreenCanvas;
    },
    encodeJpeg: async (canvas, quality) => {
      calls.push(["encode", quality, canvas.width, canvas.height]);
      return options.encodeFails ? null : new Blob([`jpeg ${quality}`], { type: "image/jpeg" });
    },
  };
  const bitmaps = (width: number, height: number) =>
    vi.fn(async () => ({ width, height, close: () => closed++ }));
  return { env, calls, bitmaps, closed: () => closed };
}

const job = (over: Partial<EditJob> = {}): EditJob => ({
  id: "j1",
  blob: new Blob([jpegWithOrientation(6)], { type: "image/jpeg" }),
  adj: { autoLevels: false },
  quality: 0.92,
  maxEdge: 1600,
  wantBefore: false,
  ...over,
});

describe("renderEditJob", () => {
  beforeEach(() => {
    // No offscreen canvas here: the orientation probe fails, so drawing applies it.
    vi.stubGlobal("OffscreenCanvas", undefined);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("renders a 6000 × 4000 photo with orientation 6 at maxEdge 1600 as 1067 × 1600", async () => {
    const { env, calls, bitmaps, closed } = fakeCanvasEnv();
    vi.stubGlobal("createImageBitmap", bitmaps(6000, 4000));
    const reply = await renderEditJob(job(), env);
    expect(reply).toMatchObject({ ok: true, result: { id: "j1", width: 1067, height: 1600, auto: null } });
    expect(calls.slice(0, 4)).toEqual([
      ["save"],
      ["transform", 0, 1, -1, 0, 1067, 0],
      ["drawImage", 0, 0, 1600, 1067],
      ["restore"],
    ]);
    expect(calls.at(-1)).toEqual(["encode", 0.92, 1067, 1600]);
    expect(closed()).toBe(1);
  });

  it.each([
    ["no limit", 0, 400, 600],
    ["a limit above the long side", 800, 400, 600],
    ["a tiny limit keeps one pixel", 2, 1, 2],
  ])("sizes with %s", async (_, maxEdge, width, height) => {
    const { env, bitmaps } = fakeCanvasEnv();
    vi.stubGlobal("createImageBitmap", bitmaps(600, 400));
    expect(await renderEditJob(job({ maxEdge }), env)).toMatchObject({ result: { width, height } });
  });

  it("encodes before at no more than 0.85 and analyses only when an automatic correction is on", async () => {
    const { env, calls, bitmaps } = fakeCanvasEnv();
    vi.stubGlobal("createImageBitmap", bitmaps(40, 20));
    const reply = await renderEditJob(job({ wantBefore: true, quality: 0.95, adj: {} }), env);
    if (!reply.ok) throw new Error(reply.error);
    expect(calls.filter((c) => c[0] === "encode").map((c) => c[1])).toEqual([0.85, 0.95]);
    expect(await reply.result.before!.text()).toBe("jpeg 0.85");
    // Uniform grey 100 widens its levels around bin 99, and the levels are applied.
    expect(reply.result.auto).toMatchObject({ gainR: 1, black: 99 / 255 - 0.1 });
    const grey = new Uint8ClampedArray([100, 100, 100, 255]);
    applyAdjustments(grey, {}, reply.result.auto, 1, 1);
    expect(grey[0]).toBeGreaterThan(130);
    expect(calls).toContainEqual(["put", grey[0]]);

    const given = { gainR: 1, gainG: 1, gainB: 1, black: 0, white: 0.5 };
    const second = await renderEditJob(job({ auto: given, adj: {} }), env);
    expect(second).toMatchObject({ result: { auto: given } });
    expect(second.ok && "before" in second.result).toBe(false);
  });

  it.each<[string, { noContext?: boolean; encodeFails?: boolean }, string]>([
    ["no 2-D context", { noContext: true }, "Canvas indisponível."],
    ["a failed encoding", { encodeFails: true }, "Falha ao codificar o JPEG."],
  ])("answers %s with its message and releases the bitmap", async (_, options, error) => {
    const { env, bitmaps, closed } = fakeCanvasEnv(options);
    vi.stubGlobal("createImageBitmap", bitmaps(10, 10));
    expect(await renderEditJob(job({ id: 7 }), env)).toEqual({ ok: false, id: 7, error });
    expect(closed()).toBe(1);
  });

  it("echoes the id and the decoder's message for a blob that is not an image, through a worker", async () => {
    const { env } = fakeCanvasEnv();
    vi.stubGlobal(
      "createImageBitmap",
      vi.fn(async () => {
        throw new DOMException("The source image could not be decoded.", "InvalidStateError");
      }),
    );
    const worker = createInProcessEditWorker(env);
    const reply = await new Promise<EditReply>((resolve) => {
      worker.addEventListener("message", (e) => resolve(e.data));
      worker.postMessage(job({ id: { n: 3 }, blob: new Blob(["not an image"], { type: "text/plain" }) }));
    });
    expect(reply).toEqual({ ok: false, id: { n: 3 }, error: "The source image could not be decoded." });
    worker.terminate();
  });
});
