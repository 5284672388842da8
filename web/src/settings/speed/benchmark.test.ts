import { describe, expect, it } from "vitest";
import { benchmarkImagePrep, type BenchmarkProgress } from "./benchmark";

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
