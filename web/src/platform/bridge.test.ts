import { afterEach, describe, expect, it } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { createBridge, type CallMessage, type NativeMessage } from "./bridge";
import { assetUrl, Channel, invoke, isDesktopApp } from "./core";
import { emit, listen } from "./events";
import { createPlatform } from "./platform";

// A native half that records the calls and lets the test deliver messages.
function fakeNative() {
  const posted: CallMessage[] = [];
  let sink: (m: NativeMessage) => void = () => {};
  let counter = 0;
  const transport = {
    post: (m: CallMessage) => posted.push(m),
    connect: (s: typeof sink) => {
      sink = s;
      return () => {};
    },
    nextId: () => ++counter,
  };
  return { posted, transport, deliver: (m: NativeMessage) => sink(m) };
}

afterEach(() => {
  delete (window as { __VAMOLI__?: unknown }).__VAMOLI__;
});

describe("bridge", () => {
  it("settles each call from its own answer, in whatever order answers come", async () => {
    const native = fakeNative();
    const bridge = createBridge(native.transport);
    const a = bridge.invoke("system_info");
    const b = bridge.invoke("nope", { x: 1 });
    const [first, second] = native.posted as [CallMessage, CallMessage];
    expect(second).toEqual({ id: second.id, cmd: "nope", args: { x: 1 } });
    native.deliver({ type: "answer", id: second.id, ok: false, error: "Command nope not found" });
    native.deliver({ type: "answer", id: first.id, ok: true, value: { cpuCount: 2 } });
    native.deliver({ type: "answer", id: first.id, ok: true, value: "late duplicate" });
    await expect(b).rejects.toBe("Command nope not found");
    await expect(a).resolves.toEqual({ cpuCount: 2 });
  });

  it("hands channel records to their channel in order, before the answer resolves", async () => {
    const native = fakeNative();
    const bridge = createBridge(native.transport);
    const seen: unknown[] = [];
    const channel = new Channel<number>((n) => seen.push(n), bridge);
    const other = new Channel(() => seen.push("other"), bridge);
    const done = bridge.invoke("download_image", { url: "u", onProgress: channel }).then(() => seen.push("answer"));
    expect(native.posted[0]!.args).toEqual({ url: "u", onProgress: `__CHANNEL__:${channel.id}` });
    for (const n of [1, 2, 3]) native.deliver({ type: "channel", channel: channel.id, record: n });
    native.deliver({ type: "channel", channel: 999, record: "stray" });
    native.deliver({ type: "answer", id: native.posted[0]!.id, ok: true, value: null });
    await done;
    expect(seen).toEqual([1, 2, 3, "answer"]);
    other.close();
  });

  it("routes events to their listener only", () => {
    const native = fakeNative();
    const bridge = createBridge(native.transport);
    const got: string[] = [];
    const id = bridge.addListener((e) => got.push(`${e.event}:${String(e.payload)}:${e.source}`));
    native.deliver({ type: "event", listener: id, event: "uploader:x", payload: 1, source: "child-a" });
    bridge.removeListener(id);
    native.deliver({ type: "event", listener: id, event: "uploader:x", payload: 2, source: "main" });
    expect(got).toEqual(["uploader:x:1:child-a"]);
  });
});

describe("platform surface", () => {
  it("outside the application: commands reject, listeners are no-ops, emitters do nothing", async () => {
    expect(isDesktopApp()).toBe(false);
    await expect(invoke("system_info", {})).rejects.toMatch(/aplicativo Vamoli Uploader/);
    const unlisten = await listen("uploader:signout", () => {});
    expect(() => unlisten()).not.toThrow();
    await expect(emit("uploader:signout")).resolves.toBeUndefined();
    const desktop = createFakeDesktop();
    Object.defineProperty(window, "__VAMOLI__", { value: desktop.host("main"), configurable: true });
    expect(isDesktopApp()).toBe(true);
  });

  it("listens before asking the native half, and unlistens by the same id", async () => {
    const desktop = createFakeDesktop();
    const main = createPlatform(desktop.host("main"));
    const other = createPlatform(desktop.host("child-settings"));
    const heard: unknown[] = [];
    const unlisten = await main.events.listen<number>("uploader:x", (e) => heard.push([e.payload, e.source]));
    await other.events.emit("uploader:x", 7);
    await settle();
    unlisten();
    await settle();
    await other.events.emit("uploader:x", 8);
    await settle();
    expect(heard).toEqual([[7, "child-settings"]]);
    expect(desktop.callsOf("main", "plugin:event")).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });

  it.each([
    ["/home/ana/fotos/IMG 1.JPG", "asset://localhost/%2Fhome%2Fana%2Ffotos%2FIMG%201.JPG"],
    ["/tmp/a#b?c%d.png", "asset://localhost/%2Ftmp%2Fa%23b%3Fc%25d.png"],
    ["/fotos/formatura ç.jpg", "asset://localhost/%2Ffotos%2Fformatura%20%C3%A7.jpg"],
  ])("assetUrl(%s)", (path, want) => expect(assetUrl(path)).toBe(want));
});
