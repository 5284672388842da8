// The preset library: the built-in groups, the user's saved and imported presets, the company's,
// the new-preset form and the Lightroom import.

import { useState, type ReactNode } from "react";
import { Icon } from "../../ui";
import { PREMIUM, RECOMENDADO, SUAS_TREE, countPresets, type BuiltinPreset, type PresetTree } from "../presets/builtin";
import type { EditorPreset } from "../presets/api";
import { presetKey } from "./logic";

export type PresetsPanelProps = {
  presets: readonly EditorPreset[];
  collapsed: ReadonlySet<string>;
  onToggle: (key: string) => void;
  disabled: boolean;
  busy: boolean;
  onApplyBuiltin: (preset: BuiltinPreset) => void;
  onApplyServer: (preset: EditorPreset) => void;
  onDelete: (preset: EditorPreset) => void;
  onSave: (name: string, tenant: boolean) => Promise<boolean>;
  onImport: () => void;
};

export function Section({
  id, title, count, collapsed, onToggle, children, level = 0,
}: {
  id: string; title: ReactNode; count?: number; collapsed: ReadonlySet<string>; onToggle: (key: string) => void;
  children: ReactNode; level?: number;
}) {
  const open = !collapsed.has(id);
  return (
    <section className={`editor-section editor-section--l${level}${open ? " is-open" : ""}`}>
      <button type="button" className="editor-section__head" aria-expanded={open} onClick={() => onToggle(id)}>
        <Icon name="Arrow right SM" size={14} className="editor-section__chevron" />
        <span className="editor-section__title">{title}</span>
        {count !== undefined && <span className="editor-section__count">{count}</span>}
      </button>
      {open && <div className="editor-section__body">{children}</div>}
    </section>
  );
}

function Chips({ presets, disabled, onApply }: { presets: readonly BuiltinPreset[]; disabled: boolean; onApply: (p: BuiltinPreset) => void }) {
  return (
    <div className="editor-presets">
      {presets.map((p) => (
        <button key={p.name} type="button" className="editor-preset" disabled={disabled} onClick={() => onApply(p)}>
          {p.name}
        </button>
      ))}
    </div>
  );
}

export function PresetsPanel(props: PresetsPanelProps) {
  const { presets, collapsed, onToggle, disabled, busy } = props;
  const [form, setForm] = useState<{ open: boolean; name: string; tenant: boolean }>({ open: false, name: "", tenant: false });
  const salvas = presets.filter((p) => p.escopo !== "tenant" && p.origem !== "lightroom");
  const importadas = presets.filter((p) => p.escopo !== "tenant" && p.origem === "lightroom");
  const geral = presets.filter((p) => p.escopo === "tenant");

  const serverChips = (list: readonly EditorPreset[]) => (
    <div className="editor-presets">
      {list.map((p) => (
        <span key={String(p.id)} className="editor-preset editor-preset--server">
          <button type="button" className="editor-preset__apply" disabled={disabled} onClick={() => props.onApplyServer(p)}>
            {p.name}
          </button>
          {p.canEdit && typeof p.id === "number" && (
            <button
              type="button"
              className="editor-preset__delete"
              title="Remover predefinição"
              aria-label={`Remover ${p.name}`}
              disabled={disabled || busy}
              onClick={() => props.onDelete(p)}
            >
              ×
            </button>
          )}
        </span>
      ))}
    </div>
  );

  const tree = (t: PresetTree, path: string, level: number): ReactNode => (
    <Section key={path} id={presetKey(path)} title={t.title} count={countPresets([t])} collapsed={collapsed} onToggle={onToggle} level={level}>
      {t.presets.length > 0 && <Chips presets={t.presets} disabled={disabled} onApply={props.onApplyBuiltin} />}
      {(t.groups ?? []).map((g) => tree(g, `${path}/${g.title}`, level + 1))}
    </Section>
  );

  const closeForm = () => setForm({ open: false, name: "", tenant: false });
  const save = async () => {
    if (!form.name.trim() || busy) return;
    if (await props.onSave(form.name.trim(), form.tenant)) closeForm();
  };

  return (
    <div className="editor-presets-panel">
      <div className="editor-presets-panel__tools">
        <button type="button" className="btn btn--ghost btn--sm" disabled={disabled} onClick={() => setForm({ ...form, open: !form.open })}>
          <Icon name="Plus 4 " size={14} /> Salvar predefinição
        </button>
        <button type="button" className="btn btn--ghost btn--sm" disabled={disabled || busy} onClick={props.onImport}>
          <Icon name="Download" size={14} /> Importar do Lightroom
        </button>
      </div>
      {form.open && (
        <div className="editor-preset-form">
          <input
            className="input"
            autoFocus
            maxLength={80}
            placeholder="Nome da predefinição"
            value={form.name}
            disabled={busy}
            onChange={(e) => setForm({ ...form, name: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void save();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                closeForm();
              }
            }}
          />
          <label className="editor-check">
            <input type="checkbox" checked={form.tenant} disabled={busy} onChange={(e) => setForm({ ...form, tenant: e.target.checked })} />
            Disponibilizar para toda a empresa
          </label>
          <div className="editor-preset-form__actions">
            <button type="button" className="btn btn--ghost btn--sm" onClick={closeForm}>
              Cancelar
            </button>
            <button type="button" className="btn btn--primary btn--sm" disabled={busy || !form.name.trim()} onClick={() => void save()}>
              Salvar
            </button>
          </div>
        </div>
      )}
      <Section id={presetKey("Recomendado")} title="Recomendado" count={RECOMENDADO.length} collapsed={collapsed} onToggle={onToggle}>
        <Chips presets={RECOMENDADO} disabled={disabled} onApply={props.onApplyBuiltin} />
      </Section>
      <Section id={presetKey("Premium")} title="Premium" count={PREMIUM.length} collapsed={collapsed} onToggle={onToggle}>
        <Chips presets={PREMIUM} disabled={disabled} onApply={props.onApplyBuiltin} />
      </Section>
      <Section
        id={presetKey("Suas")}
        title="Suas"
        count={salvas.length + importadas.length + countPresets(SUAS_TREE)}
        collapsed={collapsed}
        onToggle={onToggle}
      >
        {salvas.length > 0 && (
          <Section id={presetKey("Suas/Salvas")} title="Salvas" count={salvas.length} collapsed={collapsed} onToggle={onToggle} level={1}>
            {serverChips(salvas)}
          </Section>
        )}
        {importadas.length > 0 && (
          <Section id={presetKey("Suas/Importadas")} title="Importadas" count={importadas.length} collapsed={collapsed} onToggle={onToggle} level={1}>
            {serverChips(importadas)}
          </Section>
        )}
        {SUAS_TREE.map((t) => tree(t, `Suas/${t.title}`, 1))}
      </Section>
      {geral.length > 0 && (
        <Section id={presetKey("Geral")} title="Geral" count={geral.length} collapsed={collapsed} onToggle={onToggle}>
          {serverChips(geral)}
        </Section>
      )}
    </div>
  );
}
