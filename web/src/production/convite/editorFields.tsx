// The small fields of the layout editor's panels: numbers, colours, switches, choices, and the
// shadow and image-adjustment groups several element kinds share.

import { useId, useState, type ReactNode } from "react";
import { toPickerColour } from "./editorOps";
import type { ConviteFiltro, ConviteSombra } from "./types";

const round2 = (v: number) => Math.round(v * 100) / 100;

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="ce-section">
      <h4 className="ce-section-title">{title}</h4>
      {children}
    </section>
  );
}

type NumberFieldProps = {
  label: string;
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  unit?: string;
  title?: string;
};

/** Shows the value to two decimals; what is not a number reads as 0, kept within min and max. */
export function NumberField({ label, value, onChange, min, max, step, unit, title }: NumberFieldProps) {
  const id = useId();
  // While the field has the focus it shows what is typed ("1." or "-"), not the parsed value.
  const [draft, setDraft] = useState<string | null>(null);
  const commit = (text: string) => {
    setDraft(text);
    let n = Number.parseFloat(text.replace(",", "."));
    if (!Number.isFinite(n)) n = 0;
    if (min !== undefined) n = Math.max(min, n);
    if (max !== undefined) n = Math.min(max, n);
    onChange(n);
  };
  return (
    <label className="ce-field" htmlFor={id} title={title}>
      <span className="ce-label">
        {label}
        {unit ? <small> ({unit})</small> : null}
      </span>
      <input
        id={id}
        className="input ce-input"
        type="number"
        value={draft ?? String(round2(value))}
        min={min}
        max={max}
        step={step ?? 1}
        onChange={(e) => commit(e.target.value)}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

type TextFieldProps = {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  title?: string;
  multiline?: boolean;
};

export function TextField({ label, value, onChange, placeholder, title, multiline }: TextFieldProps) {
  const id = useId();
  return (
    <label className="ce-field ce-field--wide" htmlFor={id} title={title}>
      <span className="ce-label">{label}</span>
      {multiline ? (
        <textarea id={id} className="input ce-textarea" rows={3} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input id={id} className="input ce-input" value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
      )}
    </label>
  );
}

type ColourFieldProps = {
  label: string;
  value: string | null;
  onChange: (value: string | null) => void;
  /** What an emptied field becomes; null lets the colour be none ("transparente"). */
  emptied: string | null;
};

export function ColourField({ label, value, onChange, emptied }: ColourFieldProps) {
  const id = useId();
  return (
    <div className="ce-field">
      <label className="ce-label" htmlFor={id}>
        {label}
      </label>
      <div className="ce-colour">
        <input
          type="color"
          className="ce-colour-picker"
          aria-label={`${label} (seletor)`}
          value={toPickerColour(value)}
          onChange={(e) => onChange(e.target.value)}
        />
        <input
          id={id}
          className="input ce-input"
          value={value ?? ""}
          placeholder={emptied === null ? "transparente" : undefined}
          onChange={(e) => onChange(e.target.value.trim() === "" ? emptied : e.target.value)}
        />
        {emptied === null && value !== null ? (
          <button type="button" className="icon-btn ce-mini" title="Sem cor" onClick={() => onChange(null)}>
            ×
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function Toggle({ label, checked, onChange, title }: { label: string; checked: boolean; onChange: (on: boolean) => void; title?: string }) {
  return (
    <label className="ce-toggle" title={title}>
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

type SelectFieldProps<T extends string> = {
  label: string;
  value: T;
  options: ReadonlyArray<{ valor: T; label: string }>;
  onChange: (value: T) => void;
  title?: string;
};

export function SelectField<T extends string>({ label, value, options, onChange, title }: SelectFieldProps<T>) {
  const id = useId();
  return (
    <label className="ce-field" htmlFor={id} title={title}>
      <span className="ce-label">{label}</span>
      {/* A long choice is cut to the field's width: the tooltip holds it whole. */}
      <select id={id} className="input ce-input" value={value} title={options.find((o) => o.valor === value)?.label}
        onChange={(e) => onChange(e.target.value as T)}>
        {options.map((o) => (
          <option key={o.valor} value={o.valor}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** A row of buttons for a few exclusive choices. */
export function Segmented<T extends string>({ label, value, options, onChange }: Omit<SelectFieldProps<T>, "title">) {
  return (
    <div className="ce-field ce-field--wide">
      <span className="ce-label">{label}</span>
      <div className="ce-segmented" role="group" aria-label={label}>
        {options.map((o) => (
          <button
            key={o.valor}
            type="button"
            className={`ce-seg${o.valor === value ? " is-on" : ""}`}
            aria-pressed={o.valor === value}
            onClick={() => onChange(o.valor)}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function ShadowFields({ value, onChange }: { value: ConviteSombra; onChange: (value: ConviteSombra) => void }) {
  const set = (patch: Partial<ConviteSombra>) => onChange({ ...value, ...patch });
  return (
    <>
      <Toggle label="Sombra" checked={value.ativa} onChange={(ativa) => set({ ativa })} />
      {value.ativa ? (
        <div className="ce-grid">
          <NumberField label="Deslocar X" unit="mm" step={0.5} value={value.x} onChange={(x) => set({ x })} />
          <NumberField label="Deslocar Y" unit="mm" step={0.5} value={value.y} onChange={(y) => set({ y })} />
          <NumberField label="Desfoque" unit="mm" min={0} step={0.5} value={value.desfoque} onChange={(desfoque) => set({ desfoque })} />
          <ColourField label="Cor" value={value.cor} emptied="rgba(0,0,0,0.35)" onChange={(cor) => set({ cor: cor ?? "rgba(0,0,0,0.35)" })} />
        </div>
      ) : null}
    </>
  );
}

export function FilterFields({ value, onChange }: { value: ConviteFiltro; onChange: (value: ConviteFiltro) => void }) {
  const set = (patch: Partial<ConviteFiltro>) => onChange({ ...value, ...patch });
  return (
    <Section title="Ajustes de imagem">
      <div className="ce-grid">
        <NumberField label="Brilho" min={0} max={3} step={0.05} value={value.brilho} onChange={(brilho) => set({ brilho })} />
        <NumberField label="Contraste" min={0} max={3} step={0.05} value={value.contraste} onChange={(contraste) => set({ contraste })} />
        <NumberField
          label="Saturação"
          min={0}
          max={3}
          step={0.05}
          title="0 deixa a foto em preto e branco"
          value={value.saturacao}
          onChange={(saturacao) => set({ saturacao })}
        />
        <NumberField label="Sépia" min={0} max={1} step={0.05} value={value.sepia} onChange={(sepia) => set({ sepia })} />
        <NumberField label="Desfoque" unit="mm" min={0} step={0.2} value={value.desfoque} onChange={(desfoque) => set({ desfoque })} />
      </div>
    </Section>
  );
}
