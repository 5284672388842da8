// The upload pane: the keep-original switch, automatic tuning and the worker count as a share of
// the computer's resources.

import type { SystemFigures, UploadTuning } from "./env";
import { MAX_WORKERS, workersPercent } from "./logic";
import { TEXTS } from "./texts";

const T = TEXTS.upload;

function Switch({ label, hint, checked, onChange }: { label: string; hint: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="settings-switch">
      <span className="settings-switch__text">
        <strong>{label}</strong>
        <span className="muted">{hint}</span>
      </span>
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span className="settings-switch__track" aria-hidden="true" />
    </label>
  );
}

export function UploadPane(props: {
  tuning: Pick<UploadTuning, "ramTiers" | "ramTierIndex">;
  system: SystemFigures | null;
  recommended: number;
  concurrency: number;
  auto: boolean;
  original: boolean;
  onOriginal(on: boolean): void;
  onAuto(on: boolean): void;
  onConcurrency(n: number): void;
}) {
  const { tuning, system, recommended, concurrency, auto } = props;
  const ram = system?.ramGb ?? null;
  const active = tuning.ramTierIndex(ram);
  return (
    <div className="settings-upload">
      <Switch label={T.original} hint={T.originalHint} checked={props.original} onChange={props.onOriginal} />
      <Switch label={T.auto} hint={T.autoHint} checked={auto} onChange={props.onAuto} />

      <div className="settings-field">
        <label htmlFor="settings-workers">{T.recursos}</label>
        <div className="settings-slider">
          <input
            id="settings-workers"
            type="range"
            min={1}
            max={MAX_WORKERS}
            step={1}
            value={concurrency}
            disabled={auto}
            onChange={(e) => props.onConcurrency(Number(e.target.value))}
          />
          <strong>{workersPercent(concurrency)}%</strong>
        </div>
        <p className="muted">{T.recursosHint}</p>
      </div>

      <dl className="settings-rows panel">
        <div>
          <dt>{T.memoria}</dt>
          <dd>{ram === null ? "" : `${Math.round(ram)} GB`}</dd>
        </div>
        <div>
          <dt>{T.nucleos}</dt>
          <dd>{system?.cpuCount ? system.cpuCount : ""}</dd>
        </div>
      </dl>

      <div className="settings-card panel settings-card--row">
        <span>
          {T.recomendado} <strong>{workersPercent(recommended)}%</strong>
        </span>
        <button type="button" className="btn btn--ghost" disabled={auto || concurrency === recommended} onClick={() => props.onConcurrency(recommended)}>
          {T.aplicar}
        </button>
      </div>

      <ul className="settings-tiers">
        {tuning.ramTiers.map((tier, i) => (
          <li key={tier.label} className={i === active ? "is-active" : undefined}>
            <span>{tier.label}</span>
            <strong>{workersPercent(tier.workers)}%</strong>
          </li>
        ))}
      </ul>
      <p className="muted">
        {T.sugestao} {workersPercent(MAX_WORKERS)}%.
      </p>
    </div>
  );
}
