// The upload queue of a window for its screens (useUploads): the main window mounts one around the
// application, a production-detail window a secondary one. The queue itself runs in the window's
// upload controller; this component feeds it the session, lends it the window's services, and
// keeps the window open (minimised) while uploads are active.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useAuth } from "../shell/auth";
import { useToast } from "../ui";
import { useServices } from "../shell/services";
import { createUploadApi } from "./api";
import { UploadsContext, type UploadsValue } from "./context";
import { openLocalFile, readPathAsFile } from "./intake";
import { queueScope, SqliteQueueStore } from "./queueStore";
import { createSenders } from "./senders";
import { browserHints, getSystemInfo } from "./tuning";
import { createUploadController, MAX_FILE_BYTES, UPLOAD_TEXTS, type UploadController } from "./uploadController";
import { createWriteChain, openQueueStore, queueBlobs, type QueueBlobs } from "./uploadQueueDb";

export type UploadProviderProps = {
  children: ReactNode;
  /** A production-detail window: it never holds what an earlier run left. */
  secondary?: boolean;
  /** Test seams: the contents of a queued path, and the store of queued contents. */
  readPath?: (path: string) => Promise<File>;
  blobs?: QueueBlobs;
};

// A path's contents are read whole into the page: a file over 1 GiB is refused by its announced
// length before its body is read, as a file picked in the page would be.
const sizeCheckedFetch: typeof fetch = async (input, init) => {
  const response = await fetch(input, init);
  const length = Number(response.headers.get("Content-Length") ?? NaN);
  if (Number.isFinite(length) && length > MAX_FILE_BYTES) {
    void response.body?.cancel().catch(() => {});
    throw new Error(`arquivo maior que 1 GiB (${length} bytes)`);
  }
  return response;
};

export function UploadProvider({ children, secondary = false, readPath, blobs = queueBlobs }: UploadProviderProps) {
  const services = useServices();
  const { session } = useAuth();
  const { notify } = useToast();
  const notifyRef = useRef(notify);
  useEffect(() => {
    notifyRef.current = notify;
  });

  const [controller] = useState<UploadController>(() => {
    const { platform, api, storage } = services;
    const uploadApi = createUploadApi(api);
    let systemMemory: Promise<number | null> | undefined;
    return createUploadController({
      openStore: () => openQueueStore({ core: platform, setInterval: () => undefined }),
      isPersistent: (store) => store instanceof SqliteQueueStore,
      write: createWriteChain(),
      blobs,
      secondary,
      createSenders: (prepareLimit) =>
        createSenders({
          api: uploadApi,
          putPresigned: api.putPresigned,
          notify: (message, kind) => notifyRef.current(message, kind),
          prepareLimit,
        }),
      readPath: readPath ?? ((path) => readPathAsFile(path, undefined, { ...platform, fetch: sizeCheckedFetch })),
      ...(readPath
        ? {}
        : {
            openPath: async (path: string) => {
              const file = await openLocalFile(path, undefined, { ...platform, fetch: sizeCheckedFetch });
              if (file.size > MAX_FILE_BYTES) throw new Error(`arquivo maior que 1 GiB (${file.size} bytes)`);
              return file;
            },
          }),
      notify: (message, kind) => notifyRef.current(message, kind),
      storage: storage.local,
      async hints() {
        const hints = browserHints();
        // WebKit gives no memory hint: the native figure stands in for it.
        systemMemory ??= getSystemInfo(platform).then((info) => info.ramGb);
        return { ...hints, memoryGb: hints.memoryGb ?? (await systemMemory) };
      },
    });
  });

  const scope = session ? queueScope(session) : null;
  const tenantId = session?.tenant.id ?? null;
  useEffect(() => {
    const stop = controller.start();
    return () => {
      stop();
      controller.dispose();
    };
  }, [controller]);
  useEffect(() => {
    void controller.setSession(scope !== null && tenantId !== null ? { scope, tenantId } : null);
  }, [controller, scope, tenantId]);

  const state = useSyncExternalStore(controller.subscribe, controller.getState);

  // Closing the window while uploads are active only minimises it; the quit action is never held.
  const { platform, windows } = services;
  useEffect(() => {
    if (!platform.isDesktopApp) return;
    let stopped = false;
    let unlisten: (() => void) | undefined;
    const current = platform.windows.getCurrentWindow();
    void current
      .onCloseRequested(async (event) => {
        if (windows.consumeQuitRequest()) return;
        if (controller.getState().counts.active === 0) return;
        event.preventDefault();
        await current.minimize().catch(() => {});
        notifyRef.current(UPLOAD_TEXTS.minimised, "info");
      })
      .then((stop) => {
        if (stopped) stop();
        else unlisten = stop;
      });
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [platform, windows, controller]);

  const value = useMemo<UploadsValue>(
    () => ({
      items: state.items,
      errorItems: state.errorItems,
      hiddenCount: Math.max(0, state.counts.active + state.counts.error - state.items.length),
      counts: state.counts,
      addFiles: controller.addFiles,
      removeItem: controller.removeItem,
      cancelAll: controller.cancelAll,
      retryItem: controller.retryItem,
      retryErrors: controller.retryErrors,
      dismissErrors: controller.dismissErrors,
      clearFinished: controller.clearFinished,
      activeCount: (kind, id) => state.activeByTarget.get(`${kind}:${id}`) ?? 0,
      lastUploaded: state.lastUploaded,
      lastAdded: state.lastAdded,
      paused: state.paused,
      pause: controller.pause,
      resume: controller.resume,
      heldTargets: state.heldTargets,
      targetRows: controller.targetRows,
      resumeHeld: controller.resumeHeld,
      discardHeld: controller.discardHeld,
    }),
    [state, controller],
  );

  return <UploadsContext.Provider value={value}>{children}</UploadsContext.Provider>;
}
