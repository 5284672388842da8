// The activity pane: this computer's upload history of the tenant, and the copy of a diagnostics
// record for support.

import { useEffect, useRef, useState } from "react";
import { formatBytes } from "../lib/format";
import { completedText, durationText, historyFigures, type HistoryEntry } from "./logic";
import { SettingsIcon } from "./icons";
import { TEXTS } from "./texts";

const T = TEXTS.atividade;
export const COPIED_MS = 1_800;
const SHOWN = 40;

export function ActivityPane({
  entries,
  onClear,
  report,
  clipboard = globalThis.navigator?.clipboard,
}: {
  entries: readonly HistoryEntry[];
  onClear: () => void;
  report: () => unknown;
  clipboard?: Pick<Clipboard, "writeText"> | undefined;
}) {
  const figures = historyFigures(entries);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      if (!clipboard) return;
      await clipboard.writeText(JSON.stringify(report(), null, 2));
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      // A refused copy changes nothing.
    }
  };

  return (
    <div className="settings-activity">
      <div className="settings-figures">
        <div>
          <span className="muted">{T.total}</span>
          <strong>{figures.total}</strong>
        </div>
        <div>
          <span className="muted">{T.concluidos}</span>
          <strong>{figures.done}</strong>
        </div>
        <div>
          <span className="muted">{T.falhas}</span>
          <strong>{figures.failed}</strong>
        </div>
      </div>

      <section className="settings-card panel">
        <div className="settings-card__head">
          <div>
            <h3>{T.recentes}</h3>
            <p className="muted">{T.recentesIntro}</p>
          </div>
          <div className="settings-card__actions">
            <button type="button" className="btn btn--ghost" onClick={() => void copy()}>
              <SettingsIcon name={copied ? "check" : "copy"} size={16} />
              {copied ? T.copiado : T.diagnostico}
            </button>
            <button type="button" className="btn btn--ghost" disabled={entries.length === 0} onClick={onClear}>
              <SettingsIcon name="trash" size={16} />
              {T.limpar}
            </button>
          </div>
        </div>
        {entries.length === 0 ? (
          <div className="settings-empty">
            <strong>{T.vazio}</strong>
            <p className="muted">{T.vazioHint}</p>
          </div>
        ) : (
          <>
            <ul className="settings-history">
              {entries.slice(0, SHOWN).map((e) => {
                const ok = e.status === "success";
                const when = completedText(e.completedAt);
                const size = e.finalSize ?? e.originalSize;
                return (
                  <li key={e.id} className={ok ? "is-ok" : "is-error"} title={ok ? undefined : (e.error ?? undefined)}>
                    <span className="settings-history__mark" aria-hidden="true" />
                    <div className="settings-history__main">
                      <strong className="settings-history__name">{e.fileName}</strong>
                      <span className="muted">
                        {ok ? T.concluido : T.falhou} · {e.targetName}
                      </span>
                      {!ok && e.error && <span className="settings-history__error">{e.error}</span>}
                    </div>
                    <div className="settings-history__meta muted">
                      <span>
                        {when.date} {when.time}
                      </span>
                      <span>
                        {formatBytes(size)} · {durationText(e.durationMs ?? 0)}
                      </span>
                    </div>
                  </li>
                );
              })}
            </ul>
            {entries.length > SHOWN && <p className="muted settings-history__more">{T.exibindo(entries.length)}</p>}
          </>
        )}
      </section>
    </div>
  );
}
