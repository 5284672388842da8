// The bars at the foot of the main window's sections: failed uploads, and uploads left from the
// last run that wait for the user's choice.

import { Icon } from "../ui";
import { useUploads } from "./context";
import { QUEUE_TEXTS as T } from "./texts";
import "./uploads.css";

export function UploadErrorsBar() {
  const u = useUploads();
  const { counts, errorItems } = u;
  if (counts.error <= 0) return null;
  const more = counts.error - errorItems.length;
  return (
    <section className="upload-bar panel panel--raised upload-bar--errors" aria-label={T.errorsTitle(counts.error)}>
      <div className="upload-bar__head">
        <strong>{T.errorsTitle(counts.error)}</strong>
        <div className="upload-bar__tools">
          <button type="button" className="btn btn--primary btn--sm" onClick={() => void u.retryErrors()}>{T.retryAll}</button>
          <button type="button" className="icon-btn" title={T.dismiss} aria-label={T.dismiss} onClick={() => void u.dismissErrors()}>
            <Icon name="Close remove" size={16} />
          </button>
        </div>
      </div>
      <ul className="upload-bar__list">
        {errorItems.map((item) => {
          const detail = `${item.target.nome} · ${item.error || T.sendError}`;
          return (
            <li key={item.id} className="upload-bar__item">
              <span className="upload-bar__name" title={item.name}>{item.name}</span>
              <span className="upload-bar__detail" title={detail}>{detail}</span>
              <button type="button" className="btn btn--ghost btn--sm" onClick={() => void u.retryItem(item.id)}>{T.retry}</button>
              <button type="button" className="btn btn--ghost btn--sm" onClick={() => void u.removeItem(item.id)}>{T.remove}</button>
            </li>
          );
        })}
      </ul>
      {more > 0 && <p className="upload-bar__more">{T.moreErrors(more)}</p>}
    </section>
  );
}

export function UploadResumeBar() {
  const u = useUploads();
  const { heldTargets } = u;
  if (heldTargets.length === 0) return null;
  const total = heldTargets.reduce((sum, t) => sum + t.count, 0);
  return (
    <section className="upload-bar panel panel--raised upload-bar--held" role="dialog" aria-label={T.heldDialog}>
      <div className="upload-bar__head">
        <div>
          <strong>{T.heldTitle(total)}</strong>
          <p className="upload-bar__text">{T.heldText}</p>
        </div>
        <div className="upload-bar__tools">
          {heldTargets.length > 1 && (
            <button type="button" className="btn btn--primary btn--sm" onClick={() => void u.resumeHeld()}>{T.resumeAll}</button>
          )}
          <button type="button" className="btn btn--ghost btn--sm" onClick={() => void u.discardHeld()}>{T.discardAll}</button>
        </div>
      </div>
      <ul className="upload-bar__list">
        {heldTargets.map((t) => (
          <li key={`${t.kind}:${t.id}`} className="upload-bar__item">
            <span className="upload-bar__name">{`${T.kind[t.kind]}: ${t.nome}`}</span>
            <span className="upload-bar__detail">{T.files(t.count)}</span>
            <button type="button" className="btn btn--ghost btn--sm" onClick={() => void u.resumeHeld({ kind: t.kind, id: t.id })}>{T.resume}</button>
            <button
              type="button"
              className="icon-btn"
              title={T.discardTarget}
              aria-label={T.discardTarget}
              onClick={() => void u.discardHeld({ kind: t.kind, id: t.id })}
            >
              <Icon name="Delete" size={16} />
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
