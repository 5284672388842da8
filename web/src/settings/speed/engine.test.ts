// @vitest-environment node
import { describe, expect, it } from "vitest";
import { runUploadSpeedTest, type SpeedProgress } from "./engine";
import { simulatedLink, VirtualClock, type LinkOptions } from "./simulatedLink";

// Payloads of zeros: the link only counts bytes, and 8 MiB of random data per run adds nothing.
const zeros = (n: number) => new Uint8Array(n);

function setUp(link: LinkOptions) {
  const clock = new VirtualClock();
  const net = simulatedLink(clock, link);
  const controller = new AbortController();
  const progress: SpeedProgress[] = [];
  const run = runUploadSpeedTest(
    { httpFetch: net.fetch, base: "http://speed.test", clock, random: zeros },
    (p) => progress.push(p),
    controller.signal,
  );
  return { clock, net, controller, progress, run };
}

/** Runs the clock until the predicate holds, then stops the test and runs it to its end. */
async function stopWhen(t: ReturnType<typeof setUp>, when: () => boolean) {
  const watch = (async () => {
    while (!when()) await t.clock.sleep(10);
    t.controller.abort();
  })();
  void watch;
  return t.clock.run(t.run.then((r) => ({ ok: true as const, r }), (e: unknown) => ({ ok: false as const, e })));
}

describe("runUploadSpeedTest over a simulated link", () => {
  it.each([20, 100, 500])("reports %i Mbit/s within 10 %%", async (mbps) => {
    const t = setUp({ mbps, rttMs: 20 });
    const result = await t.clock.run(t.run);
    expect(result.mbps).toBeGreaterThan(mbps * 0.9);
    expect(result.mbps).toBeLessThan(mbps * 1.1);
    expect(result.peakMbps).toBeLessThan(mbps * 1.25);
    expect(result.latencyMs).toBe(20);
    // The panel shows the latency from the warm-up on, before the result.
    expect(t.progress.find((p) => p.phase === "warmup")?.latencyMs).toBe(20);
    expect(t.progress.map((p) => p.phase).slice(0, 2)).toEqual(["latency", "warmup"]);
    expect(t.progress.at(-1)).toMatchObject({ ratio: 1, avg: result.mbps });
  });

  it("fails with the last error when every POST fails, and without one when nothing was measured", async () => {
    const broken = setUp({ mbps: 100, postFails: true });
    await expect(broken.clock.run(broken.run)).rejects.toThrow("Não foi possível medir a velocidade: connection reset");

    // A service that refuses the body without reading it took no bytes: that is no upload.
    const refusing = setUp({ mbps: 100, postStatus: 413 });
    await expect(refusing.clock.run(refusing.run)).rejects.toThrow("Não foi possível medir a velocidade: HTTP 413");
  });

  it.each([
    ["latency", (p: SpeedProgress[]) => p.length > 0],
    ["warmup", (p: SpeedProgress[]) => p.some((x) => x.phase === "warmup")],
  ])("a stop during the %s phase ends silently", async (_phase, reached) => {
    const t = setUp({ mbps: 50 });
    const outcome = await stopWhen(t, () => reached(t.progress));
    expect(outcome.ok).toBe(false);
    expect(!outcome.ok && (outcome.e as Error).name).toBe("AbortError");
  });

  it("a stop early in the upload phase, before anything was counted, ends silently", async () => {
    const t = setUp({ mbps: 50 });
    const outcome = await stopWhen(t, () => t.progress.some((x) => x.phase === "upload"));
    expect(!outcome.ok && (outcome.e as Error).name).toBe("AbortError");
  });

  it("a stop in the upload phase after POSTs finished gives the rate of what was counted", async () => {
    const t = setUp({ mbps: 200 });
    // At 200 Mbit/s six 8 MiB POSTs end about every 2 s; wait for two rounds past the ramp-up.
    const outcome = await stopWhen(t, () => (t.progress.at(-1)?.samples.length ?? 0) >= 10);
    expect(outcome.ok).toBe(true);
    const { r } = outcome as { ok: true; r: { mbps: number } };
    // The abandoned POSTs' bytes are not counted, so the rate can only fall short.
    expect(r.mbps).toBeGreaterThan(100);
    expect(r.mbps).toBeLessThan(210);
  });
});
