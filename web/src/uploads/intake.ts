// How photos reach the queue from outside the page: files and folders dropped on the window (the
// native drag-and-drop event, handed to the topmost drop target), chosen in the desktop's dialogs,
// and local paths read back as browser files through the asset scheme.

import {
  createEventBus,
  createFileDialogs,
  DRAG_DROP_EVENT,
  LocalFile,
  pageCore,
  pageHost,
  type Core,
  type DragDropEvent,
  type EventBus,
  type FileDialogs,
} from "../platform";
import { baseName } from "../lib/format";

export { baseName };

/** The extensions the pickers and the path expansion accept when the caller names none. */
export const uploadImageExtensions: readonly string[] = ["jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "heic"];

/** A pointer position in page units (CSS pixels). */
export type DropPosition = { x: number; y: number };

export type DropTarget = {
  onEnter?: (position: DropPosition | undefined) => void;
  onLeave?: () => void;
  onPaths?: (paths: string[], position: DropPosition | undefined) => void;
};

export type IntakeDeps = Pick<Core, "isDesktopApp" | "invoke" | "assetUrl"> &
  Pick<FileDialogs, "openDialog"> & {
    /** The window's event bus; the drop targets subscribe to the drag-and-drop event through it. */
    listen: EventBus["listen"];
    fetch?: typeof fetch;
    /** The window's device pixel ratio (1 when none). */
    pixelRatio?: () => number;
    console?: Pick<Console, "log" | "warn">;
  };

/** What reading a local path needs of the window: its commands, asset URLs, and a fetch. */
export type ReadPathDeps = Pick<Core, "isDesktopApp" | "invoke" | "assetUrl"> & { fetch?: typeof fetch };

export type Intake = {
  /**
   * Subscribes the page's drop stack to the drag-and-drop event now (inside the application), so
   * that a drop arriving as the first drop zone mounts is not lost while the subscription is on its
   * way. The page calls it at its start; the first push does it otherwise.
   */
  listenForDrops(): void;
  /** Who tells the user of a drop that found no drop target; the last registered one does. */
  onUnclaimedDrop(tell: (paths: string[]) => void): () => void;
  pushDropTarget(target: DropTarget): () => void;
  expandDroppedPaths(paths: readonly string[], extensions?: readonly string[]): Promise<string[]>;
  pickUploadFiles(extensions?: readonly string[]): Promise<string[]>;
  pickUploadFolders(extensions?: readonly string[]): Promise<string[]>;
  readPathAsFile(path: string, name?: string): Promise<File>;
};

/** The text after the last "." of a name or path, lower-cased ("" when there is no dot). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
}

export function filterByExtension(paths: readonly string[], extensions: readonly string[]): string[] {
  const wanted = new Set(extensions.map((e) => e.toLowerCase()));
  return paths.filter((p) => wanted.has(extensionOf(p)));
}

// ---- the drop-target stack -------------------------------------------------------------------

type DropStack = { targets: DropTarget[]; subscribed: boolean; unclaimed: ((paths: string[]) => void)[] };

// One stack per page: every drop zone of a window, however it reached the platform, must share
// it, or two zones would both take one drop. A real page is keyed by its host object; a test's
// window (no page host) by its event bus.
const stacks = new WeakMap<object, DropStack>();

function stackFor(deps: IntakeDeps): DropStack {
  const key: object = pageHost() ?? deps.listen;
  let stack = stacks.get(key);
  if (!stack) {
    stack = { targets: [], subscribed: false, unclaimed: [] };
    stacks.set(key, stack);
  }
  return stack;
}

function toPagePosition(position: { x: number; y: number } | undefined, ratio: number): DropPosition | undefined {
  if (!position || typeof position.x !== "number" || typeof position.y !== "number") return undefined;
  const r = ratio > 0 && Number.isFinite(ratio) ? ratio : 1;
  return { x: position.x / r, y: position.y / r };
}

function deliverDrop(stack: DropStack, event: DragDropEvent, deps: IntakeDeps, log: Pick<Console, "log">): void {
  const top = stack.targets[stack.targets.length - 1];
  const ratio = deps.pixelRatio?.() ?? (typeof window !== "undefined" ? window.devicePixelRatio || 1 : 1);
  switch (event.type) {
    case "enter":
    case "over":
      top?.onEnter?.(toPagePosition(event.position, ratio));
      return;
    case "leave":
      top?.onLeave?.();
      return;
    case "drop": {
      top?.onLeave?.();
      const paths = (Array.isArray(event.paths) ? event.paths : []).filter((p) => typeof p === "string" && p !== "");
      log.log("[nativeDrop] drop:", paths.length, "caminho(s)", paths);
      if (paths.length === 0) return;
      if (top?.onPaths) top.onPaths(paths, toPagePosition(event.position, ratio));
      else stack.unclaimed.at(-1)?.(paths);
      return;
    }
  }
}

/**
 * A local path as a browser file: authorised for the asset scheme (inside the application), then
 * read through it. Fails with the command's message or "Falha ao ler o arquivo ({status})".
 */
export async function readPathAsFile(path: string, name?: string, deps: ReadPathDeps = pageCore()): Promise<File> {
  if (deps.isDesktopApp) await authorizePath(path, deps);
  return readWhole(path, name, deps);
}

async function authorizePath(path: string, deps: ReadPathDeps): Promise<void> {
  try {
    await deps.invoke("authorize_asset_paths", { paths: [path] });
  } catch (error) {
    throw new Error(String(error));
  }
}

async function readWhole(path: string, name: string | undefined, deps: ReadPathDeps): Promise<File> {
  const response = await (deps.fetch ?? fetch)(deps.assetUrl(path));
  if (!response.ok) throw new Error(`Falha ao ler o arquivo (${response.status})`);
  const body = await response.blob();
  const type = response.headers.get("Content-Type") || "application/octet-stream";
  // A blob from another realm (a fetch that is not the page's own) would be written into the file
  // as its text form; its bytes are copied instead.
  const part: BlobPart = body instanceof Blob ? body : await (body as { arrayBuffer(): Promise<ArrayBuffer> }).arrayBuffer();
  return new File([part], name || baseName(path), { type });
}

/** The first bytes of a local file that the page keeps: enough for a JPEG's EXIF and frame header. */
export const LOCAL_HEAD_BYTES = 262_144;

/**
 * A local JPEG as a LocalFile, which the native side sends from disk: authorised, then only its
 * first bytes read through the asset scheme, its size and type taken from that answer. Any other
 * file (the page must decode it), or an answer that is not a byte range, is read whole as
 * readPathAsFile does. Fails as readPathAsFile does.
 */
export async function openLocalFile(path: string, name?: string, deps: ReadPathDeps = pageCore()): Promise<File | LocalFile> {
  if (!deps.isDesktopApp) return readPathAsFile(path, name, deps);
  await authorizePath(path, deps);
  const response = await (deps.fetch ?? fetch)(deps.assetUrl(path), { headers: { Range: `bytes=0-${LOCAL_HEAD_BYTES - 1}` } });
  const type = response.headers.get("Content-Type") || "application/octet-stream";
  const total = /^bytes \d+-\d+\/(\d+)$/.exec(response.headers.get("Content-Range") ?? "")?.[1];
  if (response.status === 206 && total !== undefined && (type === "image/jpeg" || type === "image/jpg")) {
    return new LocalFile(path, name || baseName(path), Number(total), type, await response.blob());
  }
  void response.body?.cancel().catch(() => {});
  return readWhole(path, name, deps);
}

// ---- the intake ----------------------------------------------------------------------------------

export function createIntake(deps: IntakeDeps): Intake {
  const log = deps.console ?? console;

  async function expandDroppedPaths(paths: readonly string[], extensions: readonly string[] = uploadImageExtensions) {
    if (!deps.isDesktopApp || paths.length === 0) return filterByExtension(paths, extensions);
    try {
      return await deps.invoke("expand_dropped_paths", { paths: [...paths], exts: [...extensions] });
    } catch (error) {
      // Folders are lost on this road: only the dropped files themselves can be judged by name.
      log.warn("[uploadPaths] expand_dropped_paths falhou:", error);
      return filterByExtension(paths, extensions);
    }
  }

  function listenForDrops(): DropStack {
    const stack = stackFor(deps);
    if (deps.isDesktopApp && !stack.subscribed) {
      stack.subscribed = true;
      deps
        .listen<DragDropEvent>(DRAG_DROP_EVENT, (record) => deliverDrop(stack, record.payload, deps, log))
        .catch((error: unknown) => log.warn("[nativeDrop] falha ao registrar listener:", error));
    }
    return stack;
  }

  return {
    listenForDrops: () => void listenForDrops(),

    onUnclaimedDrop(tell) {
      const stack = stackFor(deps);
      stack.unclaimed.push(tell);
      return () => {
        const at = stack.unclaimed.lastIndexOf(tell);
        if (at >= 0) stack.unclaimed.splice(at, 1);
      };
    },

    pushDropTarget(target) {
      const stack = listenForDrops();
      stack.targets.push(target);
      return () => {
        const at = stack.targets.lastIndexOf(target);
        if (at >= 0) stack.targets.splice(at, 1);
      };
    },

    expandDroppedPaths,

    async pickUploadFiles(extensions = uploadImageExtensions) {
      if (!deps.isDesktopApp) return [];
      const chosen = await deps.openDialog({
        multiple: true,
        title: "Selecionar fotos para enviar",
        filters: [{ name: "Imagens", extensions: [...extensions] }],
      });
      if (chosen === null) return [];
      const list = (Array.isArray(chosen) ? chosen : [chosen]).filter((p) => p !== "");
      return filterByExtension(list, extensions);
    },

    async pickUploadFolders(extensions = uploadImageExtensions) {
      if (!deps.isDesktopApp) return [];
      const chosen = await deps.openDialog({ multiple: true, directory: true, title: "Selecionar pastas com fotos" });
      if (chosen === null) return [];
      const folders = (Array.isArray(chosen) ? chosen : [chosen]).filter((p) => p !== "");
      return expandDroppedPaths(folders, extensions);
    },

    readPathAsFile: (path, name) => readPathAsFile(path, name, deps),
  };
}

// ---- bound to this page ------------------------------------------------------------------------

// The page's own intake, over the host the native half injected (a browser page has none). Built
// on each use, like the page's core: it is a few closures, and the drop stack is kept per page.
function pageIntake(): Intake {
  const core = pageCore();
  return createIntake({ ...core, ...createFileDialogs(core), listen: createEventBus(pageHost(), core).listen });
}

export const pushDropTarget = (target: DropTarget) => pageIntake().pushDropTarget(target);
export const expandDroppedPaths = (paths: readonly string[], extensions?: readonly string[]) =>
  pageIntake().expandDroppedPaths(paths, extensions);
export const pickUploadFiles = (extensions?: readonly string[]) => pageIntake().pickUploadFiles(extensions);
export const pickUploadFolders = (extensions?: readonly string[]) => pageIntake().pickUploadFolders(extensions);
