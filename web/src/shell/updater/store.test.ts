import { applyDownloadEvent, createUpdaterStore, NO_PROGRESS, type DownloadEvent, type UpdateInfo, type UpdaterDeps } from "./store";

type Deferred<T> = { promise: Promise<T>; resolve(value: T): void; reject(error: unknown): void };
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// An update whose download the test drives event by event.
function makeUpdate(overrides: Partial<UpdateInfo> = {}) {
  let emit: (event: DownloadEvent) => void = () => {};
  const done = deferred<void>();
  const update: UpdateInfo = {
    version: "0.2.21",
    currentVersion: "0.2.20",
    install: vi.fn((onEvent: (event: DownloadEvent) => void) => {
      emit = onEvent;
      return done.promise;
    }),
    ...overrides,
  };
  return { update, emit: (event: DownloadEvent) => emit(event), done };
}

function setup(check: UpdaterDeps["checkForUpdate"]) {
  const deps = {
    checkForUpdate: vi.fn(check),
    restart: vi.fn(async () => {}),
    notify: vi.fn(),
    logError: vi.fn(),
  };
  return { store: createUpdaterStore(deps), deps };
}

describe("progress counting", () => {
  const run = (events: DownloadEvent[]) => events.reduce(applyDownloadEvent, NO_PROGRESS);
  it.each<[string, DownloadEvent[], { downloaded: number; total: number; fraction: number }]>([
    ["Started without a length stays indeterminate", [{ event: "Started", data: {} }], { downloaded: 0, total: 0, fraction: 0 }],
    [
      "chunks without a length keep the fraction at 0",
      [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 500 } }],
      { downloaded: 500, total: 0, fraction: 0 },
    ],
    [
      "Finished sets the total to what arrived",
      [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 500 } }, { event: "Finished" }],
      { downloaded: 500, total: 500, fraction: 1 },
    ],
    [
      "a known length gives the fraction",
      [{ event: "Started", data: { contentLength: 1000 } }, { event: "Progress", data: { chunkLength: 250 } }],
      { downloaded: 250, total: 1000, fraction: 0.25 },
    ],
    [
      "more bytes than announced never pass 1",
      [{ event: "Started", data: { contentLength: 100 } }, { event: "Progress", data: { chunkLength: 150 } }, { event: "Finished" }],
      { downloaded: 150, total: 100, fraction: 1 },
    ],
  ])("%s", (_name, events, want) => expect(run(events)).toEqual(want));
});

describe("checkNow", () => {
  it("opens the modal with the update found, silently or not", async () => {
    const { update } = makeUpdate();
    const { store, deps } = setup(async () => update);
    await store.checkNow(true);
    expect(store.getState()).toMatchObject({ update, phase: "available", checking: false });
    expect(deps.notify).not.toHaveBeenCalled();
  });

  const none = async (): Promise<UpdateInfo | null> => null;
  const offline = (): Promise<UpdateInfo | null> => Promise.reject(new Error("offline"));
  it.each<[string, UpdaterDeps["checkForUpdate"], boolean, [string, string] | null]>([
    ["no update, on demand", none, false, ["Você já está na versão mais recente.", "success"]],
    ["no update, silent", none, true, null],
    ["a failure, on demand", offline, false, ["Não foi possível verificar atualizações.", "error"]],
    ["a failure, silent", offline, true, null],
  ])("%s", async (_name, check, silent, toast) => {
    const { store, deps } = setup(check);
    await store.checkNow(silent);
    expect(deps.notify.mock.calls).toEqual(toast ? [toast] : []);
    expect(store.getState()).toMatchObject({ update: null, phase: "idle", checking: false });
  });

  it("ignores a second check while one runs", async () => {
    const pending = deferred<UpdateInfo | null>();
    const { store, deps } = setup(() => pending.promise);
    const first = store.checkNow();
    expect(store.getState().checking).toBe(true);
    await store.checkNow();
    expect(deps.checkForUpdate).toHaveBeenCalledTimes(1);
    pending.resolve(null);
    await first;
    expect(store.getState().checking).toBe(false);
  });

  it("runs the start-up check once however often the provider mounts", async () => {
    const { store, deps } = setup(async () => null);
    store.checkOnStartup();
    store.checkOnStartup();
    await vi.waitFor(() => expect(store.getState().checking).toBe(false));
    expect(deps.checkForUpdate).toHaveBeenCalledTimes(1);
    expect(deps.notify).not.toHaveBeenCalled();
  });
});

describe("install", () => {
  it("counts the download and ends ready; no dismiss or check while it runs", async () => {
    const { update, emit, done } = makeUpdate();
    const { store, deps } = setup(async () => update);
    await store.checkNow(true);
    const installing = store.install();
    expect(store.getState()).toMatchObject({ phase: "downloading", progress: NO_PROGRESS });

    emit({ event: "Started", data: { contentLength: 200 } });
    emit({ event: "Progress", data: { chunkLength: 50 } });
    expect(store.getState().progress).toEqual({ downloaded: 50, total: 200, fraction: 0.25 });

    store.dismiss();
    await store.checkNow();
    await store.install();
    expect(store.getState()).toMatchObject({ phase: "downloading", update });
    expect(deps.checkForUpdate).toHaveBeenCalledTimes(1);
    expect(update.install).toHaveBeenCalledTimes(1);

    emit({ event: "Progress", data: { chunkLength: 150 } });
    emit({ event: "Finished" });
    done.resolve();
    await installing;
    expect(store.getState()).toMatchObject({ phase: "ready", progress: { downloaded: 200, total: 200, fraction: 1 } });
    await store.restart();
    expect(deps.restart).toHaveBeenCalledTimes(1);
  });

  it("fails into the error phase, logs, and a retry starts from zero", async () => {
    const first = makeUpdate();
    const { store, deps } = setup(async () => first.update);
    await store.checkNow(true);
    const installing = store.install();
    first.emit({ event: "Started", data: {} });
    first.emit({ event: "Progress", data: { chunkLength: 10 } });
    const error = "Não foi possível baixar a atualização. Tente novamente mais tarde.";
    first.done.reject(error);
    await installing;
    expect(store.getState().phase).toBe("error");
    expect(deps.logError).toHaveBeenCalledWith("[updater] falha ao instalar:", error);

    const retry = store.install();
    expect(store.getState()).toMatchObject({ phase: "downloading", progress: NO_PROGRESS });
    await retry;
    expect(first.update.install).toHaveBeenCalledTimes(2);
  });

  it("dismiss forgets the update outside a download; the next check offers it again", async () => {
    const { update } = makeUpdate();
    const { store } = setup(async () => update);
    await store.checkNow(true);
    store.dismiss();
    expect(store.getState()).toMatchObject({ update: null, phase: "idle", progress: NO_PROGRESS });
    await store.checkNow(true);
    expect(store.getState().phase).toBe("available");
  });
});
