import { describe, expect, it } from "vitest";
import { createFakeDesktop, settle } from "../testing/fakeHost";
import { createPlatform } from "./platform";

describe("close requests", () => {
  it.each([
    ["keeps the window when the handler prevents the close", true, true],
    ["destroys the window after a handler that lets it close", false, false],
  ])("%s", async (_, prevent, stays) => {
    const desktop = createFakeDesktop();
    const win = createPlatform(desktop.host("child-producao-5")).windows.getCurrentWindow();
    const seen: string[] = [];
    await win.onCloseRequested(async (event) => {
      seen.push("asked");
      await Promise.resolve();
      if (prevent) event.preventDefault();
    });
    await win.close();
    await settle();
    expect(seen).toEqual(["asked"]);
    expect(desktop.windows.has("child-producao-5")).toBe(stays);
  });

  it("closes at once when nobody listens, and names a window that is not open", async () => {
    const desktop = createFakeDesktop();
    const { windows } = createPlatform(desktop.host("main"));
    desktop.addWindow("child-settings");
    expect(await windows.getWindowByLabel("child-nada")).toBeNull();
    await (await windows.getWindowByLabel("child-settings"))!.close();
    expect(await windows.getAllWindows()).toEqual(["main"]);
  });
});
