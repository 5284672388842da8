// The measured work, kept self-contained (no imports, no closures) so that the same function runs
// in Node and, as source text, inside a worker of the real webview.
export function engineSuite(engine, options) {
  const { sizes, runs } = options;
  const BASE = {
    autoLevels: true, autoColor: true, exposure: 10, contrast: 15, highlights: -20, shadows: 20,
    clarity: 20, vibrance: 15, saturation: 5, temperature: 8, vignette: -20,
  };
  const SKIN = { ...BASE, skinSmoothing: 60, blemishRemoval: 40, skinToneEvenness: 30, rednessReduction: 25 };
  // A portrait-like frame: a gradient with a warm, spotted oval covering about a third of it.
  function photo(w, h) {
    const data = new Uint8ClampedArray(w * h * 4);
    const cx = w / 2, cy = h / 2, rx = w / 4, ry = h / 2.4;
    for (let y = 0, i = 0; y < h; y++) {
      for (let x = 0; x < w; x++, i += 4) {
        const dx = (x - cx) / rx, dy = (y - cy) / ry;
        const n = ((x * 73856093) ^ (y * 19349663)) & 15;
        if (dx * dx + dy * dy < 1) {
          data[i] = 214 + n; data[i + 1] = 160 + n; data[i + 2] = 130 + n;
        } else {
          data[i] = 30 + (x * 180) / w; data[i + 1] = 50 + (y * 150) / h; data[i + 2] = 80 + n * 4;
        }
        data[i + 3] = 255;
      }
    }
    return data;
  }
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  const rows = [];
  for (const [label, w, h] of sizes) {
    const source = photo(w, h);
    const auto = engine.analyzeImage(source);
    const work = new Uint8ClampedArray(source.length);
    for (const [name, adj] of [["no skin", BASE], ["skin", SKIN]]) {
      const times = [];
      const n = w * h > 10e6 ? Math.max(1, Math.min(runs, 3)) : runs;
      for (let r = 0; r < n + 1; r++) {
        work.set(source);
        const t0 = performance.now();
        engine.applyAdjustments(work, adj, auto, w, h);
        if (r > 0) times.push(performance.now() - t0); // the first run warms the compiler up
      }
      const ms = median(times);
      rows.push({ label, w, h, name, ms, mpps: (w * h) / 1e6 / (ms / 1000) });
    }
  }
  return rows;
}
