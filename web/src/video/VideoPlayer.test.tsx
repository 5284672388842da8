import { act, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { videoRig } from "./testRig";
import { VideoPlayer, type HlsModule } from "./VideoPlayer";

function fakeHls(supported: boolean) {
  const instances: { src: string; destroyed: boolean; handlers: Record<string, (e: string, d: object) => void> }[] = [];
  class Hls {
    static isSupported = () => supported;
    static Events = { MANIFEST_PARSED: "manifest", ERROR: "error" };
    static ErrorTypes = { NETWORK_ERROR: "networkError" };
    entry = { src: "", destroyed: false, handlers: {} as Record<string, (e: string, d: object) => void> };
    constructor() {
      instances.push(this.entry);
    }
    loadSource(src: string) {
      this.entry.src = src;
    }
    attachMedia() {}
    on(event: string, handler: (e: string, d: object) => void) {
      this.entry.handlers[event] = handler;
    }
    destroy() {
      this.entry.destroyed = true;
    }
  }
  return { load: vi.fn(async () => Hls as unknown as HlsModule), instances };
}

const setCanPlay = (answer: string) => vi.spyOn(HTMLMediaElement.prototype, "canPlayType").mockReturnValue(answer as CanPlayTypeResult);

// jsdom has no media pipeline: reloading an element does nothing here.
beforeEach(() => void vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe("the player", () => {
  it("plays natively when the web view takes HLS, without loading hls.js", async () => {
    setCanPlay("maybe");
    const hls = fakeHls(true);
    const rig = videoRig();
    const view = rig.mount(<VideoPlayer src="https://s.test/a.m3u8" loadHls={hls.load} />);
    const video = screen.getByTestId("gtv-video") as HTMLVideoElement;
    expect(video.getAttribute("src")).toBe("https://s.test/a.m3u8");
    view.rerender(<VideoPlayer src="https://s.test/b.m3u8" loadHls={hls.load} />);
    expect(video.getAttribute("src")).toBe("https://s.test/b.m3u8");
    view.unmount();
    expect(video.hasAttribute("src")).toBe(false);
    expect(hls.load).not.toHaveBeenCalled();
  });

  it("uses hls.js otherwise, one instance per address, and reports its fatal network errors", async () => {
    setCanPlay("");
    const hls = fakeHls(true);
    const rig = videoRig();
    const view = rig.mount(<VideoPlayer src="https://s.test/a.m3u8" loadHls={hls.load} />);
    await act(() => Promise.resolve());
    expect(hls.instances.map((i) => i.src)).toEqual(["https://s.test/a.m3u8"]);
    act(() => hls.instances[0]!.handlers.error!("error", { fatal: true, type: "networkError", details: "manifestLoadError" }));
    screen.getByText("Não foi possível baixar o vídeo (rede, CORS do storage ou política do app).");
    view.rerender(<VideoPlayer src="https://s.test/b.m3u8" loadHls={hls.load} />);
    await act(() => Promise.resolve());
    expect(hls.instances.map((i) => [i.src, i.destroyed])).toEqual([["https://s.test/a.m3u8", true], ["https://s.test/b.m3u8", false]]);
    expect(screen.queryByText(/Não foi possível baixar/)).toBeNull();
    expect(rig.desktop.calls.filter((c) => c.cmd === "log_line").map((c) => c.args.escopo)).toEqual(["player:erro"]);
  });

  it("falls back to a plain source without media source extensions", async () => {
    setCanPlay("");
    const hls = fakeHls(false);
    videoRig().mount(<VideoPlayer src="https://s.test/a.m3u8" loadHls={hls.load} />);
    await act(() => Promise.resolve());
    expect(screen.getByTestId("gtv-video").getAttribute("src")).toBe("https://s.test/a.m3u8");
    expect(hls.instances).toEqual([]);
  });
});
