// The update prompt: the offer, the download's progress, the restart, or the failure with a retry.
// Props only; UpdaterProvider owns the state.

import { Icon, Modal } from "../../ui";
import type { UpdaterState } from "./store";
import { UPDATER_TEXTS as T } from "./texts";

export type UpdateModalProps = {
  state: UpdaterState;
  onDismiss(): void;
  onInstall(): void;
  onRestart(): void;
};

function Progress({ total, fraction }: { total: number; fraction: number }) {
  const known = total > 0;
  const percent = Math.round(fraction * 100);
  return (
    <div className="update-modal__progress">
      <div
        className={known ? "update-progress" : "update-progress is-indeterminate"}
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={known ? percent : undefined}
      >
        <div className="update-progress__fill" style={{ width: `${known ? percent : 100}%` }} />
      </div>
      <p className="update-modal__status">{known ? T.downloadingPercent(percent) : T.downloadingUnknown}</p>
    </div>
  );
}

function Foot({ phase, onDismiss, onInstall, onRestart }: Omit<UpdateModalProps, "state"> & { phase: UpdaterState["phase"] }) {
  switch (phase) {
    case "available":
      return (
        <>
          <button type="button" className="btn btn--ghost" onClick={onDismiss}>{T.later}</button>
          <button type="button" className="btn btn--primary" onClick={onInstall}>{T.updateNow}</button>
        </>
      );
    case "downloading":
      return <button type="button" className="btn btn--primary" disabled>{T.downloading}</button>;
    case "ready":
      return <button type="button" className="btn btn--primary" onClick={onRestart}>{T.restartNow}</button>;
    case "error":
      return (
        <>
          <button type="button" className="btn btn--ghost" onClick={onDismiss}>{T.close}</button>
          <button type="button" className="btn btn--primary" onClick={onInstall}>{T.retry}</button>
        </>
      );
    default:
      return null;
  }
}

export function UpdateModal({ state, onDismiss, onInstall, onRestart }: UpdateModalProps) {
  const { update, phase, progress } = state;
  if (!update || phase === "idle") return null;
  // Only an offer or a failure can be put away; a download runs to its end.
  const dismissable = phase === "available" || phase === "error";
  return (
    <Modal
      className="update-modal"
      title={T.title}
      icon={<Icon name="Cloud upload" size={20} className="update-modal__icon" />}
      {...(dismissable ? { onClose: onDismiss } : {})}
      foot={<Foot phase={phase} onDismiss={onDismiss} onInstall={onInstall} onRestart={onRestart} />}
    >
      <p className="update-modal__version">
        {T.newVersion}
        <strong>{update.version}</strong>
        <span className="muted">
          {T.youHave}
          {update.currentVersion}
        </span>
      </p>
      {update.notes && (
        <div className="update-modal__notes">
          <div className="update-modal__label">{T.notes}</div>
          <pre>{update.notes}</pre>
        </div>
      )}
      {phase === "downloading" && <Progress total={progress.total} fraction={progress.fraction} />}
      {phase === "ready" && <p className="update-modal__status">{T.ready}</p>}
      {phase === "error" && <p className="update-modal__status update-modal__status--error">{T.failed}</p>}
    </Modal>
  );
}
