// The provider in a window of the fake desktop, on the queue's real SQL: a closing window with
// active uploads is minimised instead, while the quit action closes it.

import "fake-indexeddb/auto";
import { screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Session } from "../shell/auth";
import { ToastProvider } from "../ui";
import { createFakeDesktop } from "../testing/fakeHost";
import { renderScreen } from "../testing/renderScreen";
import { useUploads } from "./context";
import { installSqlPlugin } from "./sqlJsTesting";
import { UploadProvider } from "./UploadProvider";

const SESSION: Session = { token: "t", user: { id: 1, username: "ana" }, tenant: { id: 7 } };
vi.mock("../shell/auth", () => ({ useAuth: () => ({ session: SESSION, loading: false }) }));

let uploads: ReturnType<typeof useUploads> | undefined;
function Active() {
  uploads = useUploads();
  return <output>ativos {uploads.counts.active}</output>;
}

describe("UploadProvider", () => {
  it("minimises a window closed during uploads, and lets the quit action close it", async () => {
    const desktop = createFakeDesktop();
    const db = await installSqlPlugin(desktop);
    const { services } = renderScreen(
      <ToastProvider>
        {/* the read never ends, so the row stays active */}
        <UploadProvider readPath={() => new Promise(() => {})}>
          <Active />
        </UploadProvider>
      </ToastProvider>,
      { desktop },
    );
    await waitFor(() => expect(db.exec("SELECT COUNT(*) FROM upload_queue_instances")[0]?.values[0]?.[0]).toBe(1));
    await uploads!.addFiles({ kind: "gallery", id: 5, nome: "Turma" }, [{ path: "/fotos/a.jpg" }]);
    await screen.findByText("ativos 1");

    await services.platform.windows.getCurrentWindow().close();
    await screen.findByText("A janela foi minimizada e os envios continuam em segundo plano.");
    expect(desktop.windows.get("main")?.minimized).toBe(true);

    desktop.fail("plugin:process|exit", "sem processo");
    await services.windows.quitApp();
    await waitFor(() => expect(desktop.windows.has("main")).toBe(false));
  });
});
