import { createContext, useContext, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { CheckGlyph, Icon } from "./Icon";
import { createToastStore, type Toast, type ToastKind, type ToastStore } from "./toastStore";

export type ToastApi = { notify(message: string, kind?: ToastKind): void };

const ToastContext = createContext<ToastApi | null>(null);

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast deve ser usado dentro de ToastProvider");
  return api;
}

function ToastItem({ toast, onDismiss }: { toast: Toast; onDismiss: () => void }) {
  return (
    <div className={`toast toast--${toast.kind}`} role={toast.kind === "error" ? "alert" : "status"} onClick={onDismiss}>
      {toast.kind === "error" ? (
        <Icon name="Close remove" size={18} className="toast__icon" />
      ) : (
        <CheckGlyph size={18} className="toast__icon" />
      )}
      <span className="toast__message">{toast.message}</span>
    </div>
  );
}

function ToastStack({ store }: { store: ToastStore }) {
  const toasts = useSyncExternalStore(store.subscribe, store.getState);
  return (
    <div className="toast-stack" aria-live="polite">
      {toasts.map((toast) => (
        <ToastItem key={toast.id} toast={toast} onDismiss={() => store.remove(toast.id)} />
      ))}
    </div>
  );
}

/** The window's toasts: its children, then the stack of current toasts. */
export function ToastProvider({ children }: { children: ReactNode }) {
  // A pending removal that fires after the provider went only updates a store nobody reads, so the
  // timers are not cleared on unmount (strict mode's trial unmount would strand early toasts).
  const [store] = useState(createToastStore);
  const api = useMemo<ToastApi>(() => ({ notify: store.notify }), [store]);
  return (
    <ToastContext.Provider value={api}>
      {children}
      <ToastStack store={store} />
    </ToastContext.Provider>
  );
}
