// Small pieces the studio screens share: status badges, avatars, figures and skeletons.

import type { ReactNode } from "react";
import { absoluteMediaUrl, initials } from "../../lib/format";
import { useServices } from "../../shell/services";
import { Icon, Img, Spinner } from "../../ui";
import type { StatusClass } from "./status";
import "../studio.css";

export function StatusBadge({ cls, children }: { cls: StatusClass; children: ReactNode }) {
  return <span className={`st-badge ${cls}`}>{children}</span>;
}

export function StatusDot({ cls }: { cls: StatusClass }) {
  return <span className={`st-dot ${cls}`} aria-hidden="true" />;
}

/** The graduate's avatar (a media path of the dashboard), else the initials of the name, else a user icon. */
export function Avatar({ src, name, size = 36, busy }: { src?: string | null; name?: string | null; size?: number; busy?: ReactNode }) {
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
