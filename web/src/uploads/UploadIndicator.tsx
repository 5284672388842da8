// The queue's indicator in the top bar and its "Fila de upload" panel.

import { useEffect, useRef, useState, type MouseEvent } from "react";
import { formatBytes } from "../lib/format";
import { CheckGlyph, Icon, Spinner } from "../ui";
import { useUploads, type UploadCounts, type UploadItem } from "./context";
import { QUEUE_TEXTS as T } from "./texts";
import "./uploads.css";

const PANEL_CLOSE_MS = 160;

/** The indicator's one label: the first that applies. */
export function indicatorLabel(items: readonly UploadItem[], counts: UploadCounts, paused: boolean): string {
  if (items.some((i) => i.retrying != null)) return T.retryingLabel;
  if (paused && counts.active > 0) return T.pausedLabel;
  if (counts.active > 0) {
    const n = counts.total - counts.held;
    return T.sending(Math.min(counts.done + counts.error + 1, n), n);
  }
  if (counts.error > 0) return T.withErrors(counts.error);
  return T.doneLabel;
}

// The panel's buttons act on the press: a click would come after the indicator lost its focus
// and closed the panel.
const onPress = (action: () => void) => (event: MouseEvent) => {
  if (event.button !== 0) return;
  event.preventDefault();
  action();
};

function ItemLine({ item, onCancel, onRetry, onRemove }: { item: UploadItem; onCancel(): void; onRetry(): void; onRemove(): void }) {
  const busy = item.status === "uploading" || item.status === "resizing";
  let detail = `${item.target.nome} · ${formatBytes(item.originalSize)}`;
  if (item.retrying != null) detail += T.retryingItem(item.retrying);
  if (item.status === "error") detail += ` · ${item.error ?? T.sendError}`;
  return (
    <li className={`upload-queue__item upload-queue__item--${item.status}`}>
      <div className="upload-queue__text">
        <span className="upload-queue__name" title={item.name}>{item.name}</span>
        <span className="upload-queue__detail" title={detail}>{detail}</span>
      </div>
      <div className="upload-queue__actions">
        {busy && (
          <>
            <Spinner size={14} />
            <button type="button" className="icon-btn upload-queue__cancel" title={T.cancel} aria-label={T.cancel} onMouseDown={onPress(onCancel)}>
              <Icon name="Close remove" size={14} />
            </button>
          </>
        )}
        {item.status === "error" && (
          <button type="button" className="btn btn--ghost btn--sm" onMouseDown={onPress(onRetry)}>{T.retry}</button>
        )}
        {item.status === "pending" && (
          <button type="button" className="btn btn--ghost btn--sm" onMouseDown={onPress(onRemove)}>{T.remove}</button>
        )}
      </div>
    </li>
  );
}

export function UploadIndicator() {
  const u = useUploads();
  const { counts, items, paused, lastAdded, hiddenCount } = u;
  const [open, setOpen] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const seenAdded = useRef(lastAdded);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (lastAdded > seenAdded.current) setOpen(true);
    seenAdded.current = lastAdded;
  }, [lastAdded]);
  useEffect(() => () => clearTimeout(closeTimer.current), []);
  // A panel that opened by itself never had the focus, so the button's blur cannot close it:
  // Esc and a press outside the indicator close it whichever way it opened.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    const onPressOutside = (event: globalThis.MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("mousedown", onPressOutside, true);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onPressOutside, true);
    };
  }, [open]);

  if (counts.total - counts.held <= 0) return null;
  const active = counts.active > 0;
  const label = indicatorLabel(items, counts, paused);
  const state = active ? "active" : counts.error > 0 ? "error" : "done";

  return (
    <div className="upload-indicator" ref={root}>
      <button
        type="button"
        className={`upload-indicator__btn upload-indicator__btn--${state}`}
        aria-expanded={open}
        title={label}
        onClick={() => setOpen((o) => !o)}
        onFocus={() => clearTimeout(closeTimer.current)}
        onBlur={() => {
          clearTimeout(closeTimer.current);
          closeTimer.current = setTimeout(() => setOpen(false), PANEL_CLOSE_MS);
        }}
      >
        {state === "active" ? (
          <Spinner size={16} />
        ) : state === "done" ? (
          <CheckGlyph size={16} className="upload-indicator__ok" />
        ) : (
          <span className="upload-indicator__warn" aria-hidden="true">!</span>
        )}
        <span className="upload-indicator__label">{label}</span>
        {active && <span className="upload-indicator__badge">{counts.active}</span>}
      </button>
      {open && (
        <div className="upload-panel" role="dialog" aria-label={T.panelTitle} onMouseDown={(e) => e.preventDefault()}>
          <div className="upload-panel__head">
            <strong>{T.panelTitle}</strong>
            <div className="upload-panel__tools">
              {active && (
                <>
                  <button type="button" className="btn btn--ghost btn--sm" onMouseDown={onPress(paused ? u.resume : u.pause)}>
                    {paused ? T.resume : T.pause}
                  </button>
                  <button type="button" className="btn btn--ghost btn--sm btn--danger-text" onMouseDown={onPress(() => void u.cancelAll())}>
                    {T.cancelAll}
                  </button>
                </>
              )}
              {counts.done + counts.error > 0 && (
                <button type="button" className="btn btn--ghost btn--sm" onMouseDown={onPress(() => void u.clearFinished())}>
                  {T.clearFinished}
                </button>
              )}
            </div>
          </div>
          {items.length === 0 ? (
            <p className="upload-panel__empty">{counts.done > 0 ? T.allDone : T.empty}</p>
          ) : (
            <ul className="upload-queue">
              {items.map((item) => (
                <ItemLine
                  key={item.id}
                  item={item}
                  onCancel={() => void u.removeItem(item.id)}
                  onRetry={() => void u.retryItem(item.id)}
                  onRemove={() => void u.removeItem(item.id)}
                />
              ))}
            </ul>
          )}
          {hiddenCount > 0 && <p className="upload-panel__more">{T.moreInQueue(hiddenCount)}</p>}
        </div>
      )}
    </div>
  );
}
