// The smaller panes: appearance, printing, NAS and about.

import type { ComponentType } from "react";
import logo from "../ui/logo.svg";
import { Spinner } from "../ui";
import { SettingsIcon } from "./icons";
import { THEME_OPTIONS, themeLabel, type ThemeOption } from "./logic";
import { TEXTS } from "./texts";

type ThemePref = ThemeOption["value"];

export function AppearancePane({ pref, onChoose }: { pref: ThemePref; onChoose: (pref: ThemePref) => void }) {
  const T = TEXTS.aparencia;
  return (
    <div className="settings-appearance">
      <p className="settings-intro">
        <strong>{T.intro}</strong>
        <span className="muted">{T.hint}</span>
      </p>
      <div className="settings-themes" role="radiogroup" aria-label={T.grupo}>
        {THEME_OPTIONS.map((o) => (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={o.value === pref}
            className={o.value === pref ? "settings-theme is-selected" : "settings-theme"}
            onClick={() => onChoose(o.value)}
          >
            <span className={`settings-theme__preview settings-theme__preview--${o.value}`} aria-hidden="true">
              <span className="settings-theme__bar" />
              <span className="settings-theme__line" />
              <span className="settings-theme__line settings-theme__line--short" />
            </span>
            <span className="settings-theme__label">
              <strong>{o.label}</strong>
              <span className="muted">{o.hint}</span>
            </span>
            {o.value === pref && (
              <span className="settings-theme__check">
                <SettingsIcon name="check" size={16} />
              </span>
            )}
          </button>
        ))}
      </div>
      <p className="muted">
        {T.atual}
        <strong>{themeLabel(pref)}</strong>
      </p>
    </div>
  );
}

export function PrintPane({ dir, onChoose, onRemove }: { dir: string; onChoose: () => void; onRemove: () => void }) {
  const T = TEXTS.impressao;
  return (
    <div className="settings-print">
      <div className="settings-field">
        <span className="settings-field__label">{T.pasta}</span>
        <div className="settings-print__row">
          <span className={dir ? "settings-print__path" : "settings-print__path muted"} title={dir || undefined}>
            <SettingsIcon name="folder" size={16} />
            {dir || T.nenhuma}
          </span>
          <button type="button" className="btn btn--ghost" onClick={onChoose}>
            {dir ? T.trocar : T.escolher}
          </button>
          {dir && (
            <button type="button" className="btn btn--ghost" onClick={onRemove}>
              {T.remover}
            </button>
          )}
        </div>
        <p className="muted">{T.hint}</p>
      </div>
    </div>
  );
}

export function NasPane({ tenantId, Panel }: { tenantId: string; Panel?: ComponentType<{ tenantId: string }> | undefined }) {
  if (Panel) return <Panel tenantId={tenantId} />;
  return (
    <div className="settings-empty">
      <strong>Synology (NAS)</strong>
      <p className="muted">As configurações do NAS chegam em uma próxima versão.</p>
    </div>
  );
}

export function AboutPane({
  version,
  checking,
  onCheck,
  desktop,
  themePref,
}: {
  version: string;
  checking: boolean;
  onCheck: () => void;
  desktop: boolean;
  themePref: ThemePref;
}) {
  const T = TEXTS.sobre;
  return (
    <div className="settings-about">
      <header className="settings-about__head">
        <img src={logo} alt="" className="settings-about__logo" />
        <div>
          <span className="muted">{T.empresa}</span>
          <h2>{T.app}</h2>
          <p className="muted">{T.descricao}</p>
          <span className="settings-badge">{version ? `${T.versao}${version}` : T.versaoAusente}</span>
        </div>
      </header>
      <section className="settings-card panel settings-card--row">
        <div>
          <h3>{checking ? T.procurando : T.atualizacoes}</h3>
          <p className="muted">{checking ? T.aguarde : T.atualizacoesIntro}</p>
        </div>
        {checking ? (
          <button type="button" className="btn btn--ghost" disabled>
            <Spinner size={14} /> {T.verificando}
          </button>
        ) : (
          <button type="button" className="btn btn--primary" onClick={onCheck}>
            <SettingsIcon name="refresh" size={16} />
            {T.verificar}
          </button>
        )}
      </section>
      <dl className="settings-rows panel">
        <div>
          <dt>{T.ambiente}</dt>
          <dd>{desktop ? T.desktop : T.navegador}</dd>
        </div>
        <div>
          <dt>{T.temaAtivo}</dt>
          <dd>{themeLabel(themePref)}</dd>
        </div>
        <div>
          <dt>{T.dados}</dt>
          <dd>{T.dadosValor}</dd>
        </div>
      </dl>
    </div>
  );
}
