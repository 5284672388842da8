// The adjustment sliders by group, with the two automatic switches. A slider whose automatic
// correction is on shows the automatic value and range instead of its own.

import { adjustmentGroups, autoValueDisplay, type Adjustments, type ImageAnalysis, type SliderKey } from "../engine";
import { Section } from "./PresetsPanel";

export type SlidersPanelProps = {
  adj: Adjustments;
  analysis: ImageAnalysis | null;
  disabled: boolean;
  collapsed: ReadonlySet<string>;
  onToggle: (key: string) => void;
  onMove: (key: SliderKey, value: number, showsAuto: boolean) => void;
  onReset: (key: SliderKey, showsAuto: boolean) => void;
  onSwitch: (key: "autoLevels" | "autoColor", on: boolean) => void;
  onResetAll: () => void;
};

export function SlidersPanel({ adj, analysis, disabled, collapsed, onToggle, onMove, onReset, onSwitch, onResetAll }: SlidersPanelProps) {
  return (
    <div className="editor-sliders">
      <div className="editor-switches">
        {(
          [
            ["autoLevels", "Níveis automáticos"],
            ["autoColor", "Cor automática"],
          ] as const
        ).map(([key, label]) => (
          <label key={key} className="editor-switch">
            <input type="checkbox" role="switch" checked={adj[key]} disabled={disabled} onChange={(e) => onSwitch(key, e.target.checked)} />
            <span className="editor-switch__track" aria-hidden="true" />
            {label}
          </label>
        ))}
        <button type="button" className="btn btn--ghost btn--sm" disabled={disabled} onClick={onResetAll}>
          Redefinir
        </button>
      </div>
      {adjustmentGroups.map((group) => (
        <Section key={group.title} id={group.title} title={group.title} collapsed={collapsed} onToggle={onToggle}>
          {group.sliders.map((s) => {
            const auto = autoValueDisplay(s.key, adj, analysis);
            const value = auto ? auto.value : adj[s.key];
            return (
              <label key={s.key} className={auto ? "editor-slider is-auto" : "editor-slider"}>
                <span className="editor-slider__label">{s.label}</span>
                <span className="editor-slider__value">{auto ? `${auto.label} auto` : value > 0 ? `+${value}` : String(value)}</span>
                <input
                  type="range"
                  aria-label={s.label}
                  min={auto ? auto.min : s.min}
                  max={auto ? auto.max : s.max}
                  step={1}
                  value={value}
                  disabled={disabled}
                  onChange={(e) => onMove(s.key, Number(e.target.value), auto !== null)}
                  onDoubleClick={() => onReset(s.key, auto !== null)}
                />
              </label>
            );
          })}
        </Section>
      ))}
    </div>
  );
}
