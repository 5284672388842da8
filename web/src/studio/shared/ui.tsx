// Small pieces the studio screens share: status badges, avatars, figures and skeletons.

import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { absoluteMediaUrl, initials } from "../../lib/format";
import { useServices } from "../../shell/services";
import { CloseIcon, Icon, Img, Spinner } from "../../ui";
import type { Id } from "../types";
import type { StatusClass } from "./status";
import "../studio.css";

export function StatusBadge({ cls, children }: { cls: StatusClass; children: ReactNode }) {
  return <span className={`st-badge ${cls}`}>{children}</span>;
}

export function StatusDot({ cls }: { cls: StatusClass }) {
  return <span className={`st-dot ${cls}`} aria-hidden="true" />;
}

/** The graduate's avatar (a media path of the dashboard), else the initials of the name, else a user icon. */
export function Avatar({ src, name, size = 36, busy }: { src?: string | null | undefined; name?: string | null | undefined; size?: number; busy?: ReactNode }) {
  const { config } = useServices();
  const url = absoluteMediaUrl(src, config.dashboard);
  const fallback = name ? <span className="st-avatar__initials">{initials(name)}</span> : <Icon name="user" size={Math.round(size / 2)} />;
  return (
    <span className="st-avatar" style={{ width: size, height: size }}>
      <Img src={url} alt="" className="st-avatar__img" fallback={fallback} />
      {busy}
    </span>
  );
}

/** The small spinner of a record whose photos are being uploaded. */
export function UploadingMark({ count }: { count: number }) {
  if (count <= 0) return null;
  return (
    <span className="st-uploading" title={`${count} enviando`}>
      <Spinner size={12} />
    </span>
  );
}

export function Figure({ label, value, title }: { label: string; value: ReactNode; title?: string }) {
  return (
    <div className="st-figure" title={title}>
      <span className="st-figure__value">{value}</span>
      <span className="st-figure__label">{label}</span>
    </div>
  );
}

export function SkeletonRows({ count, className = "st-skel-row" }: { count: number; className?: string }) {
  return (
    <>
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className={`st-skel ${className}`} aria-hidden="true" />
      ))}
    </>
  );
}

export function EmptyState({ title, text, children }: { title: string; text?: string; children?: ReactNode }) {
  return (
    <div className="st-empty">
      <strong>{title}</strong>
      {text && <span>{text}</span>}
      {children}
    </div>
  );
}

/** A step header of the new-record forms: its number, title and subtitle. */
export function StepHead({ n, title, subtitle }: { n: string; title: string; subtitle: string }) {
  return (
    <div className="st-step">
      <span className="st-step__n">{n}</span>
      <div>
        <div className="st-step__title">{title}</div>
        <div className="st-step__sub">{subtitle}</div>
      </div>
    </div>
  );
}

/**
 * The frame of a studio dialog: over the page in a portal ("overlay"), or filling a child window
 * ("window"). A click outside an overlay closes it unless `onClose` is absent (busy).
 */
export function StudioDialog({ display, onClose, className, head, children, foot, label, closeButton = true }: {
  display: "overlay" | "window";
  onClose?: (() => void) | undefined;
  /** The head's close button; a form whose window has the system's title bar and a "Cancelar" goes without. */
  closeButton?: boolean;
  className?: string;
  head: ReactNode;
  children: ReactNode;
  foot?: ReactNode;
  label: string;
}) {
  const box = (
    <div className={["st-dialog", `st-dialog--${display}`, className].filter(Boolean).join(" ")} role="dialog" aria-label={label} aria-modal={display === "overlay"}>
      <div className="st-dialog__head">
        <div className="st-dialog__headmain">{head}</div>
        {onClose && closeButton && (
          <button type="button" className="icon-btn" aria-label="Fechar" title="Fechar" onClick={onClose}>
            <CloseIcon size={18} />
          </button>
        )}
      </div>
      <div className="st-dialog__body">{children}</div>
      {foot && <div className="st-dialog__foot">{foot}</div>}
    </div>
  );
  if (display === "window") return box;
  return createPortal(
    <div
      className="modal-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose?.();
      }}
    >
      {box}
    </div>,
    document.body,
  );
}

/** The status chips of a section's sidebar: `undefined` stands for every status. */
export function StatusChips({ filters, value, onChange, className = "st-side__chips" }: {
  filters: readonly { status: string | undefined; label: string }[];
  value: string | undefined;
  onChange: (status: string | undefined) => void;
  className?: string;
}) {
  return (
    <div className={`st-chips ${className}`}>
      {filters.map((f) => (
        <button
          key={f.label}
          type="button"
          className={value === f.status ? "st-chip st-chip--active" : "st-chip"}
          aria-pressed={value === f.status}
          onClick={() => onChange(f.status)}
        >
          {f.label}
        </button>
      ))}
    </div>
  );
}

/**
 * A labelled field of the studio forms: the label, then `note` in small type after it ("opcional"),
 * the control, and a hint under it. `size` is the field's width in the grid.
 */
export function Field({ label, note, noteClass = "st-muted", hint, size, children }: {
  label: string;
  note?: string;
  noteClass?: string;
  hint?: string;
  size?: "narrow" | "wide";
  children: ReactNode;
}) {
  return (
    <label className={size ? `seld-field seld-field--${size}` : "seld-field"}>
      <span>
        {note ? (
          <>
            {label} <small className={noteClass}>{note}</small>
          </>
        ) : (
          label
        )}
      </span>
      {children}
      {hint && <small className="st-muted">{hint}</small>}
    </label>
  );
}

/** A card of a record's administration: its title, what stands at the head's end, its content. */
export function FormCard({ title, aside, children }: { title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="seld-card panel">
      <header className="seld-card__head">
        <h4>{title}</h4>
        {aside}
      </header>
      {children}
    </section>
  );
}

/** The foot of a card that adds something: a figure on the left and the adding button. */
export function AddFoot({ left, busy, label, onClick }: { left?: ReactNode; busy: boolean; label: string; onClick: () => void }) {
  return (
    <div className="seld-card__foot">
      {left ?? <span />}
      <button type="button" className="btn btn--primary btn--sm" disabled={busy} onClick={onClick}>
        {busy ? <Spinner size={14} /> : <Icon name="Plus 4 " size={14} />} {label}
      </button>
    </div>
  );
}

/** A labelled choice of a photographer or seller by id ("" for none). */
export function PersonSelect({ label, value, onChange, people, none, disabled = false }: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  people: readonly { id: Id; nome: string }[];
  none: string;
  disabled?: boolean;
}) {
  return (
    <Field label={label}>
      <select className="input" value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        <option value="">{none}</option>
        {people.map((p) => (
          <option key={String(p.id)} value={String(p.id)}>
            {p.nome}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** A grid of photos under its title and count: eight skeleton tiles while loading, or its empty state. */
export function PhotoSection({ title, count, loading, emptyTitle, emptyText, children, foot }: {
  title: string;
  count: number;
  loading: boolean;
  emptyTitle: string;
  emptyText: string;
  children: ReactNode;
  foot?: ReactNode;
}) {
  return (
    <section className="selv-fotos">
      <h2>
        {title} <span className="st-muted">({count})</span>
      </h2>
      {loading ? (
        <div className="st-grid">
          <SkeletonRows count={8} className="st-skel-tile" />
        </div>
      ) : count === 0 ? (
        <EmptyState title={emptyTitle} text={emptyText} />
      ) : (
        <div className="st-grid">{children}</div>
      )}
      {foot}
    </section>
  );
}
