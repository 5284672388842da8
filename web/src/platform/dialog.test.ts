import { describe, expect, it } from "vitest";
import { createFakeDesktop } from "../testing/fakeHost";
import { createCore } from "./core";
import { createFileDialogs } from "./dialog";

describe("file dialogs", () => {
  it("answer null outside the desktop application", async () => {
    const dialogs = createFileDialogs(createCore(undefined));
    await expect(dialogs.openDialog({ multiple: true })).resolves.toBeNull();
    await expect(dialogs.saveDialog({ defaultPath: "lista.csv" })).resolves.toBeNull();
  });

  it("send their options under the key options and answer what the native half chose", async () => {
    const desktop = createFakeDesktop();
    const asked: unknown[] = [];
    desktop.handle("plugin:dialog|open", (args) => (asked.push(args), ["/a.jpg"]));
    desktop.handle("plugin:dialog|save", (args) => (asked.push(args), null));
    const dialogs = createFileDialogs(createCore(desktop.host("main")));
    const filters = [{ name: "Imagens", extensions: ["jpg"] }];
    await expect(dialogs.openDialog({ multiple: true, filters })).resolves.toEqual(["/a.jpg"]);
    await expect(dialogs.saveDialog({ defaultPath: "lista.csv" })).resolves.toBeNull();
    expect(asked).toEqual([{ options: { multiple: true, filters } }, { options: { defaultPath: "lista.csv" } }]);
  });
});
