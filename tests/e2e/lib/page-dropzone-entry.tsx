// The page's own drop zones, bundled by the intake suite and mounted in the application's page on
// the window's services, with a stand-in queue that records what the zones hand it.
import { createRoot } from "react-dom/client";
import { createServices } from "../../../web/src/boot/services";
import { createFileDialogs, pageHost } from "../../../web/src/platform";
import { ServicesProvider } from "../../../web/src/shell/services";
import { ToastProvider } from "../../../web/src/ui";
import { UploadsContext, type UploadItemInput, type UploadsValue } from "../../../web/src/uploads/context";
import { createIntake } from "../../../web/src/uploads/intake";
import { UploadDropzone } from "../../../web/src/uploads/UploadDropzone";

export async function mountDropzones() {
  const services = createServices(pageHost());
  const { platform } = services;
  // The page's drop stack subscribes on its first push; wait for that before anything is dropped.
  let subscribed!: () => void;
  const ready = new Promise<void>((resolve) => (subscribed = resolve));
  const probe = createIntake({
    ...platform,
    ...createFileDialogs(platform),
    listen: async (event, handler) => {
      const off = await platform.events.listen(event, handler);
      subscribed();
      return off;
    },
  });
  probe.pushDropTarget({})();
  await ready;

  const added: { target: number; items: UploadItemInput[] }[] = [];
  const uploads = { addFiles: async (target, items) => void added.push({ target: target.id, items: [...items] }) } as UploadsValue;
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const render = (both: boolean) =>
    root.render(
      <ServicesProvider services={services}>
        <ToastProvider>
          <UploadsContext.Provider value={uploads}>
            <UploadDropzone target={{ kind: "gallery", id: 1, nome: "Galeria" }} existingNames={new Set(["b.jpg"])} />
            {both && <UploadDropzone target={{ kind: "selecao", id: 2, nome: "Seleção" }} extensions={["png"]} />}
          </UploadsContext.Provider>
        </ToastProvider>
      </ServicesProvider>,
    );
  render(true);
  return { added, host, showOnlyFirst: () => render(false) };
}
