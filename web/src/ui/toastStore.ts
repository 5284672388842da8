// The toasts of one window: a list in order of arrival, each removed 4.2 s after it came or at
// once on a click. Ids count up from 1 for the life of the store (one per window).

export type ToastKind = "info" | "success" | "error";
export type Toast = { id: number; kind: ToastKind; message: string };

export const TOAST_LIFETIME_MS = 4_200;

export function createToastStore() {
  let toasts: readonly Toast[] = [];
  let nextId = 1;
  const timers = new Map<number, ReturnType<typeof setTimeout>>();
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());

  const remove = (id: number) => {
    const timer = timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.delete(id);
    if (!toasts.some((t) => t.id === id)) return;
    toasts = toasts.filter((t) => t.id !== id);
    changed();
  };

  return {
    getState: () => toasts,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    notify(message: string, kind: ToastKind = "info") {
      const id = nextId++;
      toasts = [...toasts, { id, kind, message }];
      timers.set(
        id,
        setTimeout(() => remove(id), TOAST_LIFETIME_MS),
      );
      changed();
    },
    remove,
  };
}

export type ToastStore = ReturnType<typeof createToastStore>;
