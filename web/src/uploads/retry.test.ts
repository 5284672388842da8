import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../shell";
import { uploadVariants, withRetry } from "./retry";

const fail = (status: number) => () => Promise.reject(new ApiError(`Falha no upload (${status})`, status));

function sequence<T>(...steps: (() => Promise<T>)[]) {
  const op = vi.fn(() => (steps.length > 1 ? steps.shift()! : steps[0]!)());
  return op;
}

describe("withRetry", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const deps = { random: () => 0.5 }; // no jitter: 600, 1200, 2400, 4800 ms

  it("retries a 503 and reports the retry number", async () => {
    const onRetry = vi.fn();
    const run = withRetry(sequence(fail(503), () => Promise.resolve("ok")), onRetry, undefined, deps);
    await vi.advanceTimersByTimeAsync(599);
    expect(onRetry).toHaveBeenCalledWith(1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(run).resolves.toBe("ok");
  });

  it("gives up after five attempts and four waits", async () => {
    const onRetry = vi.fn();
    const op = sequence(fail(503));
    const run = withRetry(op, onRetry, undefined, deps);
    const settled = expect(run).rejects.toThrow("Falha no upload (503)");
    await vi.advanceTimersByTimeAsync(600 + 1200 + 2400 + 4800);
    await settled;
    expect(op).toHaveBeenCalledTimes(5);
    expect(onRetry.mock.calls.map((c) => c[0])).toEqual([1, 2, 3, 4]);
  });

  it.each([400, 401, 403, 404, 422])("fails at once on %i", async (status) => {
    const op = sequence(fail(status));
    await expect(withRetry(op, undefined, undefined, deps)).rejects.toMatchObject({ status });
    expect(op).toHaveBeenCalledTimes(1);
  });

  it("fails at once when a local file of the body could not be sent", async () => {
    const op = sequence(() => Promise.reject(new ApiError("Não foi possível ler o arquivo", 0, "local-file")));
    await expect(withRetry(op, undefined, undefined, deps)).rejects.toMatchObject({ code: "local-file" });
    expect(op).toHaveBeenCalledTimes(1);
  });

  it.each([0, 408, 429, 500, 502, 504])("retries %i", async (status) => {
    const run = withRetry(sequence(fail(status), () => Promise.resolve(1)), undefined, undefined, deps);
    await vi.advanceTimersByTimeAsync(600);
    await expect(run).resolves.toBe(1);
  });

  it("stops with the abort error when cancelled during a wait", async () => {
    const controller = new AbortController();
    const op = sequence(fail(503));
    const run = withRetry(op, undefined, controller.signal, deps);
    const settled = expect(run).rejects.toMatchObject({ message: "Envio cancelado", code: "aborted" });
    await vi.advanceTimersByTimeAsync(100);
    controller.abort();
    await settled;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(op).toHaveBeenCalledTimes(1);
  });

  it("keeps waits within the back-off bounds", async () => {
    const waits: number[] = [];
    const sleep = async (ms: number) => void waits.push(ms);
    await expect(withRetry(sequence(fail(503)), undefined, undefined, { random: () => 0.999, sleep })).rejects.toThrow();
    await expect(withRetry(sequence(fail(503)), undefined, undefined, { random: () => 0, sleep })).rejects.toThrow();
    expect(waits).toEqual([780, 1559, 3119, 6237, 420, 840, 1680, 3360]);
  });
});

describe("uploadVariants", () => {
  const deps = { random: () => 0, sleep: async () => {} };
  const variants = [
    { key: "original", blob: new Blob(["o"]) },
    { key: "thumbnail", blob: new Blob(["t"]) },
  ];
  const presigned = (n: number) => ({ urls: { original: `https://s3/o${n}`, thumbnail: `https://s3/t${n}` }, s3Keys: { original: `k${n}` } });

  it("re-presigns once after a 403 and confirms with the fresh keys", async () => {
    let n = 0;
    const presign = vi.fn(async () => presigned(++n));
    const put = vi.fn(async (url: string, _body?: unknown, _type?: string) => {
      if (url === "https://s3/t1") throw new ApiError("Falha no upload (403)", 403);
    });
    const confirm = vi.fn(async (keys: unknown) => keys);
    await expect(uploadVariants(presign, variants, confirm, put, undefined, undefined, deps)).resolves.toEqual({ original: "k2" });
    expect(presign).toHaveBeenCalledTimes(2);
    expect(put.mock.calls.every((c) => c[2] === "image/jpeg")).toBe(true);
  });

  it("fails the item on a second 403", async () => {
    let n = 0;
    const presign = vi.fn(async () => presigned(++n));
    const put = vi.fn(async () => Promise.reject(new ApiError("Falha no upload (403)", 403)));
    const confirm = vi.fn();
    await expect(uploadVariants(presign, variants, confirm, put, undefined, undefined, deps)).rejects.toMatchObject({ status: 403 });
    expect(presign).toHaveBeenCalledTimes(2);
    expect(confirm).not.toHaveBeenCalled();
  });
});
