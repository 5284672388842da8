// The page's own file intake, bundled by the intake suite and run in the application's page: a
// drop target on the page's drop stack that records what reaches it and expands dropped paths as
// the drop zones do.
import { createEventBus, createFileDialogs, pageCore, pageHost } from "../../../web/src/platform";
import { createIntake, type DropPosition } from "../../../web/src/uploads/intake";

export { openLocalFile } from "../../../web/src/uploads/intake";

type Seen = { type: string; paths?: string[]; position?: DropPosition | undefined };

export async function watchDrops() {
  const core = pageCore();
  const bus = createEventBus(pageHost(), core);
  const events: Seen[] = [];
  const expanded: string[][] = [];
  let subscribed!: () => void;
  const ready = new Promise<void>((resolve) => (subscribed = resolve));
  const intake = createIntake({
    ...core,
    ...createFileDialogs(core),
    listen: async (event, handler) => {
      const off = await bus.listen(event, handler);
      subscribed();
      return off;
    },
  });
  intake.pushDropTarget({
    onEnter: (position) => events.push({ type: "enter", position }),
    onLeave: () => events.push({ type: "leave" }),
    onPaths: (paths, position) => {
      events.push({ type: "paths", paths, position });
      void intake.expandDroppedPaths(paths).then((found) => expanded.push(found));
    },
  });
  await ready;
  return { events, expanded, intake };
}

export { prepareGalleryUpload } from "../../../web/src/uploads/prepare";
