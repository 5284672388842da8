import { describe, expect, it } from "vitest";
import type { ImageBackend } from "../../uploads";
import { BENCH_RUNS, benchmarkImagePrep, type BenchmarkProgress } from "./benchmark";

const image = async () => new File([new Uint8Array(10)], "benchmark.jpg", { type: "image/jpeg" });

describe("benchmarkImagePrep", () => {
  it("warms up once, then times four runs two at a time", async () => {
    let clock = 0;
    let running = 0;
    let most = 0;
    let calls = 0;
    const prepare = async () => {
      calls++;
      running++;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 1));
      clock += 1_500;
      running--;
      return { finalSize: 10 * 1_048_576 };
    };
    const progress: BenchmarkProgress[] = [];
    const result = await benchmarkImagePrep({ prepare, makeTestImage: image, now: () => clock, cores: 8 }, (p) => progress.push(p), new AbortController().signal);
    expect(calls).toBe(5);
    expect(most).toBe(2);
    // The warm-up's 1,500 ms come before the clock starts; four runs then take 6,000 ms.
    expect(result).toEqual({ msPorFoto: 1_500, fotosPorMin: 40, megapixelsPorSeg: 16, tamanhoMedioMb: 10, nucleos: 8 });
    expect(progress.map((p) => p.phase)).toEqual(["preparando", "aquecendo", "medindo", "medindo", "medindo", "medindo"]);
    expect(progress.at(-1)!.ratio).toBe(1);
  });

  it("times the full preparation of the photo: decode, fit and encode, not a read of its header", async () => {
    // A 6000 x 4000 JPEG whose frame header alone would tell its size.
    const jpeg = new File([new Uint8Array([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0x0f, 0xa0, 0x17, 0x70, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xff, 0xda])],
      "benchmark.jpg", { type: "image/jpeg" });
    // A decoder that takes 1,500 ms of the benchmark's clock, and canvases that encode 10 bytes.
    let clock = 0;
    let closed = 0;
    const encoded: string[] = [];
    const images: ImageBackend = {
      decode: async () => {
        clock += 1_500;
        return { width: 6000, height: 4000, close: () => void (closed += 1) } as ImageBitmap;
      },
      canvas: (width, height) =>
        ({
          width, height,
          getContext: () => ({ save() {}, restore() {}, transform() {}, drawImage() {} }),
          convertToBlob: async ({ quality }: { quality: number }) => {
            encoded.push(`${width}x${height}@${quality}`);
            return new Blob([new Uint8Array(10)], { type: "image/jpeg" });
          },
        }) as unknown as OffscreenCanvas,
    };
    const result = await benchmarkImagePrep({ images, makeTestImage: async () => jpeg, now: () => clock }, () => {}, new AbortController().signal);
    expect(encoded).toEqual(Array(BENCH_RUNS + 1).fill("6000x4000@0.95"));
    expect(closed).toBe(BENCH_RUNS + 1);
    // "Por foto", "Taxa" and "Computador" are those of the decode and the encode (the fake encodes 10 bytes).
    expect(result).toMatchObject({ msPorFoto: 1_500, megapixelsPorSeg: 16, fotosPorMin: 40, tamanhoMedioMb: 10 / 1_048_576 });
  });

  it("stops silently when aborted during the warm-up", async () => {
    const controller = new AbortController();
    const prepare = async () => {
      controller.abort();
      return { finalSize: 1 };
    };
    await expect(benchmarkImagePrep({ prepare, makeTestImage: image }, () => {}, controller.signal)).rejects.toMatchObject({
      name: "AbortError",
      message: "Teste cancelado.",
    });
  });
});
