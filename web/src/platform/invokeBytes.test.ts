import { describe, expect, it } from "vitest";
import { createCore } from "./core";
import type { NativeHost } from "./bridge";

const host = { label: "main", config: {}, appOrigin: "", nextId: () => 1, post: () => {}, connect: () => () => {} } as unknown as NativeHost;

function recordingCore() {
  const sent: { url: string; body: unknown; headers: Record<string, string> }[] = [];
  const fetchImpl = (async (url: string, init: RequestInit) => {
    sent.push({ url, body: init.body, headers: init.headers as Record<string, string> });
    return new Response("null", { status: 200 });
  }) as typeof fetch;
  return { core: createCore(host, fetchImpl), sent };
}

describe("invokeBytes", () => {
  // WebKitGTK crashes on a Blob body of a custom-scheme POST: what leaves is always plain bytes.
  it("sends a Blob as its bytes", async () => {
    const { core, sent } = recordingCore();
    await core.invokeBytes("cmd", new Blob([new Uint8Array([1, 2, 3])]), { "X-A": "1" });
    expect(Object.prototype.toString.call(sent[0]!.body)).toBe("[object ArrayBuffer]");
    expect([...new Uint8Array(sent[0]!.body as ArrayBuffer)]).toEqual([1, 2, 3]);
    expect(sent[0]!.headers).toEqual({ "X-A": "1" });
  });

  it("passes bytes and text through unchanged and leaves the caller's headers alone", async () => {
    const { core, sent } = recordingCore();
    const bytes = new Uint8Array([9]);
    const headers = { "X-B": "2" };
    await core.invokeBytes("cmd", bytes, headers);
    await core.invokeBytes("cmd", "texto");
    expect(sent.map((s) => s.body)).toEqual([bytes, "texto"]);
    expect(headers).toEqual({ "X-B": "2" });
  });
});
