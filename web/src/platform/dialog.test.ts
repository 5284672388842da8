import { afterEach, describe, expect, it } from "vitest";
import type { CallMessage, NativeHost, NativeMessage } from "./bridge";
import { openDialog, saveDialog } from "./dialog";

afterEach(() => {
  delete (window as { __VAMOLI__?: unknown }).__VAMOLI__;
});

describe("file dialogs", () => {
  it("answer null outside the desktop application", async () => {
    await expect(openDialog({ multiple: true })).resolves.toBeNull();
    await expect(saveDialog({ defaultPath: "lista.csv" })).resolves.toBeNull();
  });

  it("send their options under the key options and answer what the native half chose", async () => {
    const posted: CallMessage[] = [];
    let sink: (m: NativeMessage) => void = () => {};
    let counter = 0;
    const host: NativeHost = {
      label: "main", config: {}, appOrigin: "vamoli://localhost",
      post: (m) => {
        posted.push(m);
        sink({ type: "answer", id: m.id, ok: true, value: m.cmd === "plugin:dialog|open" ? ["/a.jpg"] : null });
      },
      connect: (s) => { sink = s; return () => {}; },
      nextId: () => ++counter,
    };
    Object.defineProperty(window, "__VAMOLI__", { value: host, configurable: true });
    const filters = [{ name: "Imagens", extensions: ["jpg"] }];
    await expect(openDialog({ multiple: true, filters })).resolves.toEqual(["/a.jpg"]);
    await expect(saveDialog({ defaultPath: "lista.csv" })).resolves.toBeNull();
    expect(posted.map((m) => [m.cmd, m.args])).toEqual([
      ["plugin:dialog|open", { options: { multiple: true, filters } }],
      ["plugin:dialog|save", { options: { defaultPath: "lista.csv" } }],
    ]);
  });
});
