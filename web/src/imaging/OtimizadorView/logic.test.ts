import { describe, expect, it } from "vitest";
import {
  addToQueue, formatSize, ignoredText, itemLine, outputPathFor, planOutputs, runShared, totals, type QueueItem,
} from "./logic";

const item = (path: string, over: Partial<QueueItem> = {}): QueueItem => ({
  id: path, path, name: path.split(/[\\/]/).pop()!, status: "pending", ...over,
});
const result = (originalSize: number, newSize: number, skipped = false) => ({
  originalSize, newSize, qualityUsed: 80, ssim: 0.99, savedBytes: originalSize - newSize,
  savedPct: ((originalSize - newSize) / originalSize) * 100, skipped, outputPath: "", width: 6000, height: 4000,
});

describe("output paths", () => {
  it.each([
    ["/fotos/IMG_1.JPG", "suffix", "", "/fotos/IMG_1_otim.JPG"],
    ["/fotos/.hidden", "suffix", "", "/fotos/.hidden_otim"],
    ["/fotos/a.b.jpeg", "suffix", "", "/fotos/a.b_otim.jpeg"],
    ["C:\\Fotos\\x.jpg", "suffix", "", "C:\\Fotos\\x_otim.jpg"],
    ["/fotos/IMG_1.JPG", "folder", "/saida/", "/saida/IMG_1.JPG"],
    ["/fotos/IMG_1.JPG", "folder", "/saida", "/saida/IMG_1.JPG"],
    ["/fotos/IMG_1.JPG", "overwrite", "/saida", "/fotos/IMG_1.JPG"],
  ] as const)("%s to %s (%s) goes to %s", (input, dest, folder, want) => expect(outputPathFor(input, dest, folder)).toBe(want));

  it("a folder that is the photos' own asks like overwriting; equal names do not overwrite each other", () => {
    const plan = planOutputs([item("/a/x.jpg"), item("/b/x.jpg"), item("/b/y.jpg")], "folder", "/a");
    expect(plan.intoSources).toBe(true);
    expect([...plan.outputs.values()]).toEqual(["/a/x.jpg", "/a/y.jpg"]);
    expect(plan.clashes.get("/b/x.jpg")).toBe("Outra foto da fila já grava em /a/x.jpg.");
    expect(planOutputs([item("/a/x.jpg")], "suffix", "").intoSources).toBe(false);
  });
});

describe("queue", () => {
  it("takes JPEGs once and counts the rest", () => {
    const first = addToQueue([], [item("/f/a.jpg"), item("/f/b.png"), item("/f/c.JPEG"), item("/f/a.jpg")]);
    expect(first.queue.map((i) => i.id)).toEqual(["/f/a.jpg", "/f/c.JPEG"]);
    expect(first.ignored).toBe(1);
    expect(addToQueue(first.queue, [item("/f/a.jpg")]).queue).toHaveLength(2);
    expect(ignoredText(1)).toBe("1 arquivo(s) ignorado(s) — só JPEG é otimizado.");
  });

  it("totals and the item lines", () => {
    const items = [
      item("/a.jpg", { status: "done", result: result(2_000_000, 1_500_000) }),
      item("/b.jpg", { status: "skipped", result: result(1000, 1000, true) }),
      item("/c.jpg", { status: "error", error: "JPEG inválido: x" }),
      item("/d.jpg"),
    ];
    expect(totals(items)).toMatchObject({ original: 2_001_000, optimized: 1_501_000, saved: 500_000, done: 1, skipped: 1,
      failed: 1, processed: 3, progressPct: 75 });
    expect(items.map(itemLine)).toEqual([
      "1.9 MB → 1.4 MB −25% · q80 · 6000×4000",
      "1000 B → 1000 B · já otimizada · q80 · 6000×4000",
      "JPEG inválido: x",
      "Na fila",
    ]);
    expect(totals([]).savedPct).toBe(0);
  });

  it.each([
    [1023, "1023 B"], [1024, "1 KB"], [1024 * 1024 - 1, "1024 KB"], [1024 * 1024, "1.0 MB"], [5 * 1024 * 1024 + 1, "5.0 MB"],
  ])("%d bytes read %s", (n, want) => expect(formatSize(n)).toBe(want));
});

describe("the shared workers", () => {
  it("run at most three at once, each item once, and stop on a cancel", async () => {
    const items = Array.from({ length: 10 }, (_, i) => i);
    let running = 0;
    let peak = 0;
    const seen: number[] = [];
    const gates: (() => void)[] = [];
    let cancelled = false;
    const done = runShared(items, 3, async (i) => {
      running += 1;
      peak = Math.max(peak, running);
      seen.push(i);
      await new Promise<void>((resolve) => gates.push(resolve));
      running -= 1;
    }, () => cancelled);
    const release = async () => {
      gates.splice(0).forEach((g) => g());
      for (let k = 0; k < 10; k++) await Promise.resolve();
    };
    await release();
    await release();
    cancelled = true;
    await release();
    await done;
    expect(peak).toBe(3);
    expect(seen).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
  });
});
