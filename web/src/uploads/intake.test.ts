import { createPlatform, DRAG_DROP_EVENT, LocalFile } from "../platform";
import { createFakeDesktop, settle, type FakeDesktop } from "../testing/fakeHost";
import { baseName, createIntake, filterByExtension, openLocalFile, type DropTarget, type IntakeDeps } from "./intake";

type Setup = { desktop: FakeDesktop; deps: IntakeDeps; logs: unknown[][]; fetched: string[] };

function setup(options: { desktop?: boolean; ratio?: number; respond?: (url: string) => Response } = {}): Setup {
  const desktop = createFakeDesktop();
  const platform = createPlatform(options.desktop === false ? undefined : desktop.host("main"));
  desktop.handle("authorize_asset_paths", () => null);
  const logs: unknown[][] = [];
  const fetched: string[] = [];
  const deps: IntakeDeps = {
    ...platform,
    openDialog: (o) => platform.invokePlugin("dialog", "open", { options: o }),
    listen: platform.events.listen,
    pixelRatio: () => options.ratio ?? 1,
    fetch: async (url) => {
      fetched.push(String(url));
      return options.respond ? options.respond(String(url)) : new Response("abc", { headers: { "Content-Type": "image/jpeg" } });
    },
    console: { log: (...a: unknown[]) => void logs.push(a), warn: (...a: unknown[]) => void logs.push(a) },
  };
  return { desktop, deps, logs, fetched };
}

function recorder(name: string, seen: string[]): DropTarget {
  return {
    onEnter: (p) => seen.push(`${name} enter ${p ? `${p.x},${p.y}` : "-"}`),
    onLeave: () => seen.push(`${name} leave`),
    onPaths: (paths, p) => seen.push(`${name} paths ${paths.join("|")} at ${p ? `${p.x},${p.y}` : "-"}`),
  };
}

const drop = (desktop: FakeDesktop, payload: unknown) => desktop.emitFrom("", DRAG_DROP_EVENT, payload);

describe("drop-target stack", () => {
  it("hands events only to the last pushed target, and to the earlier one again once it is removed", async () => {
    const { desktop, deps, logs } = setup();
    const intake = createIntake(deps);
    const seen: string[] = [];
    const a = recorder("a", seen);
    intake.onUnclaimedDrop((paths) => seen.push(`unclaimed ${paths.join("|")}`));
    const removeA = intake.pushDropTarget(a);
    const removeB = intake.pushDropTarget(recorder("b", seen));
    await settle();
    expect(desktop.callsOf("main", "plugin:event|listen")).toHaveLength(1);

    drop(desktop, { type: "enter", paths: ["/p/1.jpg"], position: { x: 10, y: 20 } });
    drop(desktop, { type: "drop", paths: ["/p/1.jpg", ""], position: { x: 10, y: 20 } });
    removeB();
    drop(desktop, { type: "over", position: { x: 1, y: 2 } });
    drop(desktop, { type: "leave" });
    // The same target pushed twice: removing one occurrence leaves it on top.
    const removeA2 = intake.pushDropTarget(a);
    removeA2();
    drop(desktop, { type: "drop", paths: ["/q"], position: { x: 0, y: 0 } });
    removeA();
    drop(desktop, { type: "drop", paths: ["/r"], position: { x: 0, y: 0 } });

    expect(seen).toEqual([
      "b enter 10,20",
      "b leave",
      "b paths /p/1.jpg at 10,20",
      "a enter 1,2",
      "a leave",
      "a leave",
      "a paths /q at 0,0",
      "unclaimed /r",
    ]);
    expect(logs).toContainEqual(["[nativeDrop] drop:", 1, "caminho(s)", ["/p/1.jpg"]]);
    // With no target left the drop is still traced, and the user is told instead.
    expect(logs).toContainEqual(["[nativeDrop] drop:", 1, "caminho(s)", ["/r"]]);
  });

  it.each([
    [2, { x: 300, y: 200 }, "t enter 150,100"],
    [1, { x: 300, y: 200 }, "t enter 300,200"],
    [0, { x: 300, y: 200 }, "t enter 300,200"],
    [2, undefined, "t enter -"],
  ])("divides the position by the pixel ratio %s", async (ratio, position, want) => {
    const { desktop, deps } = setup({ ratio });
    const seen: string[] = [];
    createIntake(deps).pushDropTarget(recorder("t", seen));
    await settle();
    drop(desktop, { type: "enter", paths: [], position });
    expect(seen).toEqual([want]);
  });

  it("shares one stack between intakes of one window, and keeps windows apart", async () => {
    const { desktop, deps } = setup();
    const other = createPlatform(desktop.host("child"));
    const seen: string[] = [];
    createIntake(deps).pushDropTarget(recorder("first", seen));
    createIntake(deps).pushDropTarget(recorder("second", seen));
    createIntake({ ...deps, ...other, listen: other.events.listen }).pushDropTarget(recorder("child", seen));
    await settle();
    expect(desktop.callsOf("main", "plugin:event|listen")).toHaveLength(1);
    await other.events.emitTo("child", DRAG_DROP_EVENT, { type: "leave" });
    expect(seen).toEqual(["child leave"]);
  });

  it("logs a failed subscription and ignores drops; outside the app it never subscribes", async () => {
    const failing = setup();
    failing.desktop.fail("plugin:event|listen", "sem permissão");
    const seen: string[] = [];
    createIntake(failing.deps).pushDropTarget(recorder("t", seen));
    await settle();
    drop(failing.desktop, { type: "drop", paths: ["/a.jpg"], position: { x: 0, y: 0 } });
    expect(failing.logs).toEqual([["[nativeDrop] falha ao registrar listener:", "sem permissão"]]);
    expect(seen).toEqual([]);

    const browser = setup({ desktop: false });
    createIntake(browser.deps).pushDropTarget(recorder("t", seen));
    await settle();
    expect(browser.desktop.calls).toEqual([]);
  });
});

describe("path expansion and pickers", () => {
  it.each<[string, string[], string[], string[]]>([
    ["keeps listed extensions in any case", ["/a/IMG_1.JPG", "/a/b.Png", "/a/c.txt", "/a/noext", "/a/.jpg"], ["jpg", "png"], ["/a/IMG_1.JPG", "/a/b.Png", "/a/.jpg"]],
    ["compares only after the last dot", ["/a/x.jpg.txt", "/a/x.txt.jpg"], ["jpg"], ["/a/x.txt.jpg"]],
    ["takes the dot of a folder for nothing", ["/a.jpg/photo"], ["jpg"], []],
  ])("filterByExtension %s", (_, paths, exts, want) => expect(filterByExtension(paths, exts)).toEqual(want));

  it.each([
    ["/home/u/fotos/a.jpg", "a.jpg"],
    ["C:\\fotos\\b.png", "b.png"],
    ["/home/u/fotos/", "/home/u/fotos/"],
    ["solo.jpg", "solo.jpg"],
  ])("baseName(%s) is %s", (path, want) => expect(baseName(path)).toBe(want));

  it("expands through the command, and falls back to the name filter when it fails or outside the app", async () => {
    const { desktop, deps, logs } = setup();
    desktop.handle("expand_dropped_paths", (args) => [`${(args.paths as string[])[0]}/x.jpg`, String((args.exts as string[]).join(","))]);
    const intake = createIntake(deps);
    expect(await intake.expandDroppedPaths(["/pasta"], ["jpg", "png"])).toEqual(["/pasta/x.jpg", "jpg,png"]);
    expect(await intake.expandDroppedPaths([])).toEqual([]);
    expect(desktop.callsOf("main", "expand_dropped_paths")).toHaveLength(1);

    desktop.fail("expand_dropped_paths", "Não foi possível ler a pasta: x");
    expect(await intake.expandDroppedPaths(["/pasta", "/a.heic", "/b.tiff"])).toEqual(["/a.heic", "/b.tiff"]);
    expect(logs).toEqual([["[uploadPaths] expand_dropped_paths falhou:", "Não foi possível ler a pasta: x"]]);

    const browser = createIntake(setup({ desktop: false }).deps);
    expect(await browser.expandDroppedPaths(["/pasta", "/a.gif"])).toEqual(["/a.gif"]);
  });

  it("asks the file dialog for images and keeps what it may queue", async () => {
    const { desktop, deps } = setup();
    const answers: unknown[] = [["/a.jpg", "", "/b.txt", "/c.PNG"], "/d.jpg", null];
    const asked: unknown[] = [];
    desktop.handle("plugin:dialog|open", (args) => (asked.push(args.options), answers.shift()));
    const intake = createIntake(deps);
    expect(await intake.pickUploadFiles()).toEqual(["/a.jpg", "/c.PNG"]);
    expect(await intake.pickUploadFiles(["jpg"])).toEqual(["/d.jpg"]);
    expect(await intake.pickUploadFiles()).toEqual([]);
    expect(asked[0]).toEqual({
      multiple: true,
      title: "Selecionar fotos para enviar",
      filters: [{ name: "Imagens", extensions: ["jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "heic"] }],
    });
    expect(await createIntake(setup({ desktop: false }).deps).pickUploadFiles()).toEqual([]);
  });

  it("expands the chosen folders, and lets a failing dialog reach the caller", async () => {
    const { desktop, deps } = setup();
    const asked: unknown[] = [];
    desktop.handle("plugin:dialog|open", (args) => (asked.push(args.options), ["/f1", ""]));
    desktop.handle("expand_dropped_paths", (args) => (args.paths as string[]).map((p) => `${p}/1.jpg`));
    const intake = createIntake(deps);
    expect(await intake.pickUploadFolders(["jpg"])).toEqual(["/f1/1.jpg"]);
    expect(asked).toEqual([{ multiple: true, directory: true, title: "Selecionar pastas com fotos" }]);

    desktop.fail("plugin:dialog|open", "sem janela");
    await expect(intake.pickUploadFolders()).rejects.toBe("sem janela");
  });
});

describe("readPathAsFile", () => {
  it("authorises the one path, then reads it through the asset scheme", async () => {
    const { desktop, deps, fetched } = setup();
    const file = await createIntake(deps).readPathAsFile("/fotos/IMG 1.jpg");
    expect(desktop.calls.map((c) => [c.cmd, c.args])).toEqual([["authorize_asset_paths", { paths: ["/fotos/IMG 1.jpg"] }]]);
    expect(fetched).toEqual([deps.assetUrl("/fotos/IMG 1.jpg")]);
    expect([file.name, file.type, file.size]).toEqual(["IMG 1.jpg", "image/jpeg", 3]);
  });

  it.each<[string, (s: Setup) => void, (url: string) => Response, string | [string, string]]>([
    ["a given name and no type", () => {}, () => new Response(new Uint8Array([1])), ["outro.jpg", "application/octet-stream"]],
    ["a vanished file", () => {}, () => new Response("", { status: 404 }), "Falha ao ler o arquivo (404)"],
    ["a refused authorisation", (s) => s.desktop.fail("authorize_asset_paths", "Arquivo local não encontrado."), () => new Response("x"), "Arquivo local não encontrado."],
  ])("%s", async (_, prepare, respond, want) => {
    const s = setup({ respond });
    prepare(s);
    const read = createIntake(s.deps).readPathAsFile("/f/a.jpg", "outro.jpg");
    if (typeof want === "string") {
      await expect(read).rejects.toThrow(want);
      if (want.startsWith("Arquivo local")) expect(s.fetched).toEqual([]);
    } else {
      const file = await read;
      expect([file.name, file.type]).toEqual(want);
    }
  });
});

describe("openLocalFile", () => {
  const ranged = (type: string) => () =>
    new Response(new Uint8Array([0xff, 0xd8, 0xff]), { status: 206, headers: { "Content-Type": type, "Content-Range": "bytes 0-2/12345678" } });

  it.each<[string, (url: string) => Response, string]>([
    ["a JPEG answered with its first bytes stays on disk", ranged("image/jpeg"), "local 12345678"],
    ["a PNG is read whole, since the page must decode it", ranged("image/png"), "file 3"],
    ["an answer that is not a byte range is taken whole", () => new Response("abcd", { headers: { "Content-Type": "image/jpeg" } }), "file 4"],
  ])("%s", async (_, respond, want) => {
    const s = setup({ respond });
    const opened = await openLocalFile("/f/a.jpg", undefined, s.deps);
    expect(opened instanceof LocalFile ? `local ${opened.size}` : `file ${opened.size}`).toBe(want);
    expect(s.desktop.calls.map((c) => c.cmd)).toEqual(["authorize_asset_paths"]);
    if (opened instanceof LocalFile) expect([opened.path, opened.name, opened.head.size]).toEqual(["/f/a.jpg", "a.jpg", 3]);
  });

  it("fails as a whole read does when the file is gone", async () => {
    const s = setup({ respond: () => new Response("", { status: 416 }) });
    await expect(openLocalFile("/f/a.jpg", undefined, s.deps)).rejects.toThrow("Falha ao ler o arquivo (416)");
  });
});
