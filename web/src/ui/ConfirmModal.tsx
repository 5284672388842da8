import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { CloseIcon } from "./Icon";
import { Spinner } from "./Spinner";
import { useToast } from "./Toast";

export type ConfirmModalProps = {
  title: ReactNode;
  message?: ReactNode;
  confirmLabel?: ReactNode;
  danger?: boolean;
  /** A word the user must type (blanks around it and letter case do not matter) to confirm. */
  requireText?: string;
  /** On success the dialog stays busy: the caller closes it. */
  onConfirm: () => unknown;
  onClose: () => void;
};

const BODY_CLASS = "has-confirm";
// The count lives on the document, not in a module, so it is one per page like the class it drives.
const COUNT_KEY = "confirmOpen";

// Nested dialogs each hold the body's class; it goes only when the last one closes.
function useBodyConfirmClass() {
  useEffect(() => {
    const body = document.body;
    body.dataset[COUNT_KEY] = String(Number(body.dataset[COUNT_KEY] ?? 0) + 1);
    body.classList.add(BODY_CLASS);
    return () => {
      const left = Math.max(0, Number(body.dataset[COUNT_KEY] ?? 0) - 1);
      if (left === 0) {
        delete body.dataset[COUNT_KEY];
        body.classList.remove(BODY_CLASS);
      } else {
        body.dataset[COUNT_KEY] = String(left);
      }
    };
  }, []);
}

export function confirmTextMatches(typed: string, required: string | undefined): boolean {
  return !required || typed.trim().toLowerCase() === required.toLowerCase();
}

function failureMessage(error: unknown): string {
  if (typeof error === "string" && error) return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message ? message : "Erro ao executar a ação";
}

export function ConfirmModal({
  title,
  message,
  confirmLabel = "Confirmar",
  danger = false,
  requireText,
  onConfirm,
  onClose,
}: ConfirmModalProps) {
  const { notify } = useToast();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);
  useBodyConfirmClass();
  useEffect(() => inputRef.current?.focus(), []);

  const allowed = confirmTextMatches(typed, requireText);

  const confirm = async () => {
    // The ref guards a double click that lands before the busy state is rendered.
    if (!allowed || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await onConfirm();
    } catch (error) {
      notify(failureMessage(error), "error");
      busyRef.current = false;
      setBusy(false);
    }
  };

  return createPortal(
    <div
      className="modal-overlay confirm-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !busyRef.current) onClose();
      }}
    >
      <div className="modal confirm-modal" role="alertdialog" aria-modal="true">
        <div className="modal__head">
          <h3 className="modal__title">{title}</h3>
          {!busy && (
            <button type="button" className="icon-btn modal__close" aria-label="Fechar" title="Fechar" onClick={onClose}>
              <CloseIcon size={18} />
            </button>
          )}
        </div>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void confirm();
          }}
        >
          <div className="modal__body">
            {message !== undefined && <div className="confirm-modal__message">{message}</div>}
            {requireText && (
              <label className="confirm-modal__require">
                <span>
                  Digite <strong>{requireText}</strong> para confirmar
                </span>
                <input
                  ref={inputRef}
                  className="input"
                  value={typed}
                  placeholder={requireText}
                  disabled={busy}
                  autoComplete="off"
                  spellCheck={false}
                  onChange={(event) => setTyped(event.target.value)}
                />
              </label>
            )}
          </div>
          <div className="modal__foot">
            <button type="button" className="btn btn--ghost" disabled={busy} onClick={onClose}>
              Cancelar
            </button>
            <button type="submit" className={danger ? "btn btn--danger" : "btn btn--primary"} disabled={!allowed || busy}>
              {busy && <Spinner size={14} />}
              {confirmLabel}
            </button>
          </div>
        </form>
      </div>
    </div>,
    document.body,
  );
}
