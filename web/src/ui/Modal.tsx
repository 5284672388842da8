import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { CloseIcon } from "./Icon";

export type ModalProps = {
  title: ReactNode;
  /** Shown before the title. */
  icon?: ReactNode;
  children: ReactNode;
  foot?: ReactNode;
  /** Without it the dialog has no close button and ignores clicks outside it. */
  onClose?: () => void;
  className?: string;
  /** "alertdialog" for a dialog that waits on the user's answer. */
  role?: "dialog" | "alertdialog";
};

/** A dialog over the page, in a portal on the document body. */
export function Modal({ title, icon, children, foot, onClose, className, role = "dialog" }: ModalProps) {
  return createPortal(
    <div
      className="modal-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose?.();
      }}
    >
      <div className={className ? `modal ${className}` : "modal"} role={role} aria-modal="true">
        <div className="modal__head">
          {icon}
          <h3 className="modal__title">{title}</h3>
          {onClose && (
            <button type="button" className="icon-btn modal__close" aria-label="Fechar" title="Fechar" onClick={onClose}>
              <CloseIcon size={18} />
            </button>
          )}
        </div>
        <div className="modal__body">{children}</div>
        {foot && <div className="modal__foot">{foot}</div>}
      </div>
    </div>,
    document.body,
  );
}
