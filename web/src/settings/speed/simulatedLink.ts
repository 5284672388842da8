// A simulated network for the speed-test engine's tests: a virtual clock, and a link that shares
// its capacity evenly among the POSTs under way (as TCP streams on one bottleneck do), answering
// the speed-test service's two endpoints. A 10-second test runs in milliseconds.

import type { HttpFetch, HttpResponse } from "../../shell";
import type { SpeedClock } from "./engine";

type Timer = { at: number; seq: number; fire: () => void; cancelled: boolean };

export class VirtualClock implements SpeedClock {
  private t = 0;
  private seq = 0;
  private timers: Timer[] = [];

  now = () => this.t;

  at(time: number, fire: () => void): Timer {
    const timer = { at: Math.max(time, this.t), seq: this.seq++, fire, cancelled: false };
    this.timers.push(timer);
    return timer;
  }

  sleep = (ms: number, signal?: AbortSignal) =>
    new Promise<void>((resolve) => {
      if (signal?.aborted) return resolve();
      const onAbort = () => {
        timer.cancelled = true;
        resolve();
      };
      const timer = this.at(this.t + ms, () => {
        signal?.removeEventListener("abort", onAbort);
        resolve();
      });
      signal?.addEventListener("abort", onAbort, { once: true });
    });

  /** Runs virtual time until the promise settles (or the time limit passes). */
  async run<T>(promise: Promise<T>, limitMs = 600_000): Promise<T> {
    let settled = false;
    promise.then(() => (settled = true), () => (settled = true));
    for (;;) {
      await new Promise((r) => setImmediate(r));
      if (settled) return promise;
      this.timers = this.timers.filter((x) => !x.cancelled);
      if (!this.timers.length) throw new Error(`nothing left to run at ${this.t} ms`);
      this.timers.sort((a, b) => a.at - b.at || a.seq - b.seq);
      const next = this.timers.shift()!;
      if (next.at > limitMs) throw new Error("the simulation ran past its limit");
      this.t = next.at;
      next.fire();
    }
  }
}

export type LinkOptions = {
  mbps: number;
  /** Round-trip time of one request, half before the body flows, half after. */
  rttMs?: number;
  /** Every POST answers this status at once, without taking the body. */
  postStatus?: number;
  /** Every POST fails as a broken connection. */
  postFails?: boolean;
};

type Flow = { remaining: number; done: () => void };

const answer = (status: number): HttpResponse => ({ ok: status >= 200 && status < 300, status, statusText: "", text: async () => "" });

const abortError = () => new DOMException("The operation was aborted.", "AbortError");

export function simulatedLink(clock: VirtualClock, options: LinkOptions) {
  const bytesPerMs = (options.mbps * 1_000_000) / 8 / 1000;
  const half = (options.rttMs ?? 20) / 2;
  const flows = new Set<Flow>();
  let last = 0;
  let next: Timer | null = null;
  const stats = { posts: 0, bytesTaken: 0 };

  // Moves every flow on by the time since the last change, at an equal share of the link.
  const advance = () => {
    const now = clock.now();
    if (flows.size) {
      const share = ((now - last) * bytesPerMs) / flows.size;
      for (const f of flows) {
        const moved = Math.min(f.remaining, share);
        f.remaining -= moved;
        stats.bytesTaken += moved;
      }
    }
    last = now;
  };
  const reschedule = () => {
    if (next) next.cancelled = true;
    next = null;
    if (!flows.size) return;
    const least = Math.min(...[...flows].map((f) => f.remaining));
    next = clock.at(clock.now() + (least * flows.size) / bytesPerMs, () => {
      advance();
      for (const f of [...flows]) {
        if (f.remaining <= 1e-6) {
          flows.delete(f);
          f.done();
        }
      }
      reschedule();
    });
  };

  const fetch: HttpFetch = (_url, request) =>
    new Promise<HttpResponse>((resolve, reject) => {
      const { signal } = request;
      if (signal.aborted) return reject(abortError());
      let flow: Flow | null = null;
      const onAbort = () => {
        if (flow && flows.delete(flow)) {
          advance();
          reschedule();
        }
        reject(abortError());
      };
      signal.addEventListener("abort", onAbort, { once: true });
      const finish = (status: number) => {
        signal.removeEventListener("abort", onAbort);
        resolve(answer(status));
      };
      if (request.method === "GET") {
        clock.at(clock.now() + 2 * half, () => finish(200));
        return;
      }
      stats.posts++;
      if (options.postFails) {
        clock.at(clock.now() + half, () => {
          signal.removeEventListener("abort", onAbort);
          reject(new TypeError("connection reset"));
        });
        return;
      }
      if (options.postStatus) {
        clock.at(clock.now() + 2 * half, () => finish(options.postStatus!));
        return;
      }
      const size = (request.body as Uint8Array).byteLength;
      clock.at(clock.now() + half, () => {
        if (signal.aborted) return;
        advance();
        flow = { remaining: size, done: () => clock.at(clock.now() + half, () => finish(200)) };
        flows.add(flow);
        reschedule();
      });
    });

  return { fetch, stats };
}
