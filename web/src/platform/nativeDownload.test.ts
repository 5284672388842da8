import { describe, expect, it, vi } from "vitest";
import { fakeNativeDeps } from "../testing/nativeDeps";
import { downloadImage } from "./downloadImage";
import { createNativeDownload, extensionFor, makeUniqueNames, withExtension, type DownloadDeps } from "./nativeDownload";

// Native helpers that record what the module asked of them.
function fakeBridge(
  chosen: string | null,
  overrides: Partial<DownloadDeps> & { answer?: (command: string, args: Record<string, unknown>) => unknown } = {},
) {
  const { answer = () => 0, ...rest } = overrides;
  const deps = fakeNativeDeps({ chosen, answer });
  const bridge: DownloadDeps = { ...deps, clipboard: null, ...rest };
  return { bridge, dialogs: deps.dialogs, calls: deps.calls, listeners: deps.channels };
}

describe("makeUniqueNames", () => {
  const names = (list: string[]) => makeUniqueNames(list.map((name) => ({ url: `u/${name}`, name }))).map((f) => f.name);

  it.each([
    [["foto.jpg", "FOTO.jpg", "foto.jpg"], ["foto.jpg", "FOTO (1).jpg", "foto (2).jpg"]],
    [[".foto", ".foto"], [".foto", ".foto (1)"]],
    [["semponto", "semponto"], ["semponto", "semponto (1)"]],
    [["a.b.jpg", "a.b.jpg"], ["a.b.jpg", "a.b (1).jpg"]],
    // A count never lands on a name given later or made earlier.
    [["foto.jpg", "foto.jpg", "foto (1).jpg"], ["foto.jpg", "foto (1).jpg", "foto (1) (1).jpg"]],
    [["foto (1).jpg", "foto.jpg", "foto.jpg"], ["foto (1).jpg", "foto.jpg", "foto (2).jpg"]],
    // The archive keeps the last path segment only.
    [["a/foto.jpg", "b\\foto.jpg", "c.d/foto"], ["a/foto.jpg", "b\\foto (1).jpg", "c.d/foto"]],
  ])("%j becomes %j", (input, want) => expect(names(input)).toEqual(want));

  it("keeps the other keys and the order", () => {
    const out = makeUniqueNames([{ url: "1", name: "x.jpg" }, { url: "2", name: "x.jpg" }]);
    expect(out).toEqual([{ url: "1", name: "x.jpg" }, { url: "2", name: "x (1).jpg" }]);
  });
});

describe("extensions", () => {
  it.each([
    ["foto", "jpg"], ["x.tar.gz", "gz"], ["IMG.JPG", "JPG"], [".foto", "foto"],
  ])("extensionFor(%s) is %s", (name, ext) => expect(extensionFor(name)).toBe(ext));

  it.each([
    ["/home/u/fotos", "zip", "/home/u/fotos.zip"],
    ["/home/u/fotos.zip", "zip", "/home/u/fotos.zip"],
    ["/home/u/FOTOS.ZIP", "zip", "/home/u/FOTOS.ZIP"],
    ["/home/u/lista.txt", "csv", "/home/u/lista.txt.csv"],
    ["/home/u.v/lista", "csv", "/home/u.v/lista.csv"],
  ])("withExtension(%s, %s) is %s", (path, ext, want) => expect(withExtension(path, ext)).toBe(want));
});

describe("createNativeDownload", () => {
  it("a cancelled dialog answers false and runs no command", async () => {
    const { bridge, calls } = fakeBridge(null);
    const api = createNativeDownload(bridge);
    expect(await api.downloadPhotosZip([{ url: "u", name: "a.jpg" }], "fotos.zip")).toBe(false);
    expect(await api.downloadFileAs("u", "foto.jpg")).toBe(false);
    expect(await api.saveTextFileAs("lista.csv", "a;b")).toBe(false);
    expect(calls).toEqual([]);
  });

  it("downloadPhotosZip offers a ZIP filter, sends unique names and relays progress", async () => {
    const { bridge, dialogs, calls, listeners } = fakeBridge("/tmp/fotos");
    const progress = vi.fn();
    const files = [{ url: "u1", name: "a.jpg" }, { url: "u2", name: "A.jpg" }];
    expect(await createNativeDownload(bridge).downloadPhotosZip(files, "turma.zip", progress)).toBe(true);
    expect(dialogs).toEqual([{ defaultPath: "turma.zip", filters: [{ name: "ZIP", extensions: ["zip"] }] }]);
    expect(calls).toEqual([["download_photos_zip", {
      files: [{ url: "u1", name: "a.jpg" }, { url: "u2", name: "A (1).jpg" }],
      destPath: "/tmp/fotos.zip",
      onProgress: "__CHANNEL__:1",
    }]]);
    listeners[0]!({ done: 1, total: 2, currentName: "a.jpg" });
    expect(progress).toHaveBeenCalledWith({ done: 1, total: 2, currentName: "a.jpg" });
  });

  it.each([
    ["foto", { name: "JPG", extensions: ["jpg"] }, "/tmp/foto.jpg"],
    ["x.tar.gz", { name: "GZ", extensions: ["gz"] }, "/tmp/foto.gz"],
  ])("downloadFileAs(%s) offers %j", async (name, filter, destPath) => {
    const { bridge, dialogs, calls } = fakeBridge("/tmp/foto");
    expect(await createNativeDownload(bridge).downloadFileAs("https://x/y", name)).toBe(true);
    expect(dialogs).toEqual([{ defaultPath: name, filters: [filter] }]);
    expect(calls).toEqual([["download_file_to", { url: "https://x/y", destPath }]]);
  });

  it("saveTextFileAs defaults to csv and takes another extension", async () => {
    const { bridge, dialogs, calls } = fakeBridge("/tmp/lista");
    const api = createNativeDownload(bridge);
    await api.saveTextFileAs("lista.csv", "a;b");
    await api.saveTextFileAs("layout.json", "{}", "json");
    expect(dialogs.map((d) => (d as { filters?: unknown }).filters)).toEqual([[{ name: "CSV", extensions: ["csv"] }],
      [{ name: "JSON", extensions: ["json"] }]]);
    expect(calls).toEqual([["save_text_file", { destPath: "/tmp/lista.csv", content: "a;b" }],
      ["save_text_file", { destPath: "/tmp/lista.json", content: "{}" }]]);
  });

  it("a failed command rejects with its message", async () => {
    const { bridge } = fakeBridge("/tmp/f.jpg", { answer: () => Promise.reject("HTTP 404 ao baixar f.jpg") });
    await expect(createNativeDownload(bridge).downloadFileAs("u", "f.jpg")).rejects.toBe("HTTP 404 ao baixar f.jpg");
  });

  it("copyText uses the clipboard, else a hidden text area and the copy command", async () => {
    const writeText = vi.fn(async () => {});
    await createNativeDownload(fakeBridge(null, { clipboard: { writeText } }).bridge).copyText("olá");
    expect(writeText).toHaveBeenCalledWith("olá");

    const copied: string[] = [];
    document.execCommand = vi.fn(() => {
      const area = document.querySelector("textarea")!;
      expect(area.style.position).toBe("fixed");
      expect(area.style.opacity).toBe("0");
      copied.push(area.value.slice(area.selectionStart, area.selectionEnd));
      return true;
    });
    const failing = { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) };
    await createNativeDownload(fakeBridge(null, { clipboard: failing }).bridge).copyText("lista");
    expect(document.execCommand).toHaveBeenCalledWith("copy");
    expect(copied).toEqual(["lista"]);
    expect(document.querySelector("textarea")).toBeNull();
  });
});

describe("downloadImage", () => {
  it("answers the asset URL of the cached path and relays progress", async () => {
    const onProgress = vi.fn();
    const deps = fakeNativeDeps({ answer: () => ({ path: "/cache/preview/abc.jpg", bytes: 3 }) });
    expect(await downloadImage(deps, "https://x/a.jpg", onProgress)).toBe("asset://localhost/cache/preview/abc.jpg");
    expect(deps.calls).toEqual([["download_image", { url: "https://x/a.jpg", onProgress: "__CHANNEL__:1" }]]);
    deps.channels[0]!({ downloaded: 1, total: 3, speed: 10 });
    expect(onProgress).toHaveBeenCalledWith({ downloaded: 1, total: 3, speed: 10 });
  });
});
