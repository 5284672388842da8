// Camera-RAW thumbnails for the filmstrip: rendered natively at most three at a time, and kept by
// path for the life of the window (one cache per window's services).

export type ThumbQueue = { load(path: string): Promise<string> };

export function createThumbQueue(render: (path: string) => Promise<string>, limit = 3): ThumbQueue {
  const cache = new Map<string, Promise<string>>();
  const waiting: (() => void)[] = [];
  let running = 0;

  const slot = () =>
    new Promise<void>((resolve) => {
      if (running < limit) {
        running += 1;
        resolve();
      } else {
        waiting.push(() => {
          running += 1;
          resolve();
        });
      }
    });
  const release = () => {
    running -= 1;
    waiting.shift()?.();
  };

  return {
    load(path) {
      let found = cache.get(path);
      if (!found) {
        found = slot().then(() => render(path).finally(release));
        // A failure is kept too: the thumbnail stays marked as failed for this window.
        cache.set(path, found);
      }
      return found;
    },
  };
}

const perWindow = new WeakMap<object, ThumbQueue>();

/** The window's queue: one per services object, made on first use. */
export function windowThumbQueue(owner: object, render: (path: string) => Promise<string>): ThumbQueue {
  let queue = perWindow.get(owner);
  if (!queue) {
    queue = createThumbQueue(render);
    perWindow.set(owner, queue);
  }
  return queue;
}
