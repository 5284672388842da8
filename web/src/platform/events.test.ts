import { describe, expect, it } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { APP_EVENTS, type AppEventName } from "./events";
import { createPlatform } from "./platform";

describe("the payload tests of the uploader: events", () => {
  const IGNORED = undefined;
  it.each<[AppEventName, unknown, unknown]>([
    ["uploader:preview-set", { url: "https://x/a.jpg", nome: "a" }, { url: "https://x/a.jpg", nome: "a" }],
    ["uploader:preview-set", { nome: "a" }, IGNORED],
    ["uploader:preview-set", { url: "" }, IGNORED],
    ["uploader:facial-changed", { galeriaId: 3 }, { galeriaId: 3 }],
    ["uploader:facial-changed", { galeriaId: "3" }, IGNORED],
    ["uploader:facial-changed", null, IGNORED],
    ["uploader:producao-changed", null, {}],
    ["uploader:delivery-changed", { config: [{ dias: 3 }] }, { config: [{ dias: 3 }] }],
    ["uploader:delivery-changed", { config: [] }, IGNORED],
    ["uploader:delivery-changed", { config: "x" }, IGNORED],
    ["uploader:galeria-created", { id: 9 }, { id: 9 }],
    ["uploader:galeria-updated", { id: NaN }, IGNORED],
    ["uploader:foto-removida", { galeriaId: 3, fotoId: "f1" }, { galeriaId: 3, fotoId: "f1" }],
    ["uploader:foto-removida", { galeriaId: 3 }, IGNORED],
    ["uploader:selecao-created", { id: 1 }, { id: 1 }],
    ["uploader:entrega-created", {}, IGNORED],
    ["uploader:selecao-changed", { id: 5 }, { id: 5, deleted: false }],
    ["uploader:selecao-changed", { id: 5, deleted: 1 }, { id: 5, deleted: true }],
    ["uploader:selecao-changed", { id: "5", deleted: true }, IGNORED],
    ["uploader:gtv-video-changed", { id: 2, deleted: true }, { id: 2, deleted: true }],
    ["uploader:agenda-changed", "anything", {}],
    ["uploader:signout", undefined, {}],
    ["uploader:theme-changed", { pref: "dark" }, { pref: "dark" }],
    ["uploader:theme-changed", {}, IGNORED],
    ["uploader:api-tier-changed", { tier: 2, base: "b" }, { tier: 2, base: "b" }],
    ["uploader:api-tier-changed", null, IGNORED],
    ["uploader:api-tier-force-primary", null, {}],
  ])("%s with %j gives %j", (name, payload, want) => {
    expect(APP_EVENTS[name](payload)).toEqual(want);
  });

  it("a listener in another window hears a fitting payload and never a malformed one", async () => {
    const desktop = createFakeDesktop();
    const main = createPlatform(desktop.host("main"));
    const child = createPlatform(desktop.host("child-formando-3-9"));
    const heard: unknown[] = [];
    await main.appEvents.listen("uploader:facial-changed", (payload, source) => heard.push([payload, source]));
    child.appEvents.emit("uploader:facial-changed", { galeriaId: 3 });
    desktop.emitFrom("child-formando-3-9", "uploader:facial-changed", { galeriaId: "x" });
    await settle();
    expect(heard).toEqual([[{ galeriaId: 3 }, "child-formando-3-9"]]);
  });

  it("a refused listen resolves to a function that does nothing", async () => {
    const desktop = createFakeDesktop();
    desktop.fail("plugin:event|listen", "Command plugin:event|listen not allowed on window probe");
    const unlisten = await createPlatform(desktop.host("probe")).appEvents.listen("uploader:signout", () => {});
    expect(() => unlisten()).not.toThrow();
  });
});
