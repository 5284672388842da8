// A category of the catalogue, new or existing: name, slug, class, visibility and looks.

import { useState } from "react";
import { CenterSpinner, Icon, Spinner, useToast } from "../ui";
import { asFlag } from "./api";
import { errorText, GtvDialog, Switch, TurmaCombo, useTurmas, useVideoClients, type Display } from "./forms";
import { CATEGORY_ICONS, CATEGORY_PALETTES, categoryGradient, categoryIcon } from "./logic";
import { categorySlug } from "./slug";
import type { CategoryRecord } from "./types";
import "./video.css";

export type CategoryEditorProps = {
  categoria: CategoryRecord | null;
  proximaOrdem: number;
  display: Display;
  onClose: () => void;
  onSaved: () => void;
};

const EDIT_SUBTITLE = "As alterações valem para todos os vídeos da categoria.";

/** The editor's frame while the category it edits loads: title and "Fechar" stay where they will be. */
export function CategoryEditorLoading({ display, onClose }: Pick<CategoryEditorProps, "display" | "onClose">) {
  return (
    <GtvDialog display={display} title="Editar categoria" subtitle={EDIT_SUBTITLE} onClose={onClose} className="gtv-cat-editor">
      <CenterSpinner />
    </GtvDialog>
  );
}

export function CategoryEditor({ categoria, proximaOrdem, display, onClose, onSaved }: CategoryEditorProps) {
  const { api } = useVideoClients();
  const toast = useToast();
  const { turmas, carregando } = useTurmas();
  const [nome, setNome] = useState(categoria?.nome ?? "");
  const [descricao, setDescricao] = useState(categoria?.descricao ?? "");
  const [icon, setIcon] = useState(categoria?.icon_name ?? "");
  const [layout, setLayout] = useState(categoria?.layout === "portrait" ? "portrait" : "landscape");
  const [ativo, setAtivo] = useState(categoria ? asFlag(categoria.ativo ?? true) : true);
  const [turma, setTurma] = useState<{ id: number; nome: string } | null>(
    categoria?.codigo_turma_id ? { id: categoria.codigo_turma_id, nome: categoria.turma_nome || `Turma #${categoria.codigo_turma_id}` } : null,
  );
  const [[c1, c2], setCores] = useState<[string, string]>(categoryGradient(categoria));
  const [saving, setSaving] = useState(false);

  // A slug the server has stays as it is, so links already shared keep working.
  const slug = categoria?.slug || categorySlug(nome);
  const valid = nome.trim() !== "" && slug !== "";
  const storedIcon = icon.trim();
  const foreignIcon = storedIcon !== "" && !CATEGORY_ICONS.some((i) => i.name === storedIcon);

  const save = async () => {
    if (!valid || saving) return;
    setSaving(true);
    const body: Record<string, unknown> = {
      nome: nome.trim(),
      slug,
      descricao: descricao.trim() || null,
      icon: storedIcon || null,
      layout,
      ativo,
      gradient: [c1, c2],
      codigo_turma_id: turma?.id ?? null,
    };
    try {
      if (categoria) await api.updateVideoCategory(categoria.id, body);
      else await api.createVideoCategory({ ...body, ordem: proximaOrdem });
      toast.notify(categoria ? "Categoria atualizada" : "Categoria criada", "success");
      onSaved();
    } catch (error) {
      toast.notify(errorText(error, "Não consegui salvar a categoria"), "error");
      setSaving(false);
    }
  };

  const close = saving ? undefined : onClose;
  return (
    <GtvDialog
      display={display}
      title={categoria ? "Editar categoria" : "Nova categoria"}
      subtitle={categoria ? EDIT_SUBTITLE : undefined}
      onClose={close}
      className="gtv-cat-editor"
      footer={
        <>
          <span className="gtv-foot__status">{valid ? "" : "Informe o nome da categoria."}</span>
          <button type="button" className="btn" disabled={saving} onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn--primary" disabled={!valid || saving} onClick={() => void save()}>
            {saving && <Spinner size={14} />} Salvar
          </button>
        </>
      }
    >
      <div className="gtv-preview" style={{ backgroundImage: `linear-gradient(135deg, ${c1}, ${c2})` }}>
        <Icon name={categoryIcon(icon)} size={28} />
        <strong>{nome.trim() || "Nome da categoria"}</strong>
      </div>
      <section className="gtv-group">
        <h3>Identificação</h3>
        <label className="gtv-field">
          <span className="gtv-label">Nome</span>
          <input className="input" maxLength={120} placeholder="Bastidores da graduella" value={nome} onChange={(e) => setNome(e.target.value)} />
          <span className="gtv-hint">/{slug}</span>
        </label>
        <label className="gtv-field">
          <span className="gtv-label">Descrição</span>
          <textarea className="input" rows={2} maxLength={500} placeholder="Aparece abaixo do nome no app" value={descricao} onChange={(e) => setDescricao(e.target.value)} />
        </label>
      </section>
      <section className="gtv-group">
        <h3>Publicação</h3>
        <TurmaCombo
          turmas={turmas}
          carregando={carregando}
          turmaId={turma?.id ?? null}
          turmaNome={turma?.nome ?? null}
          onChange={setTurma}
          disabled={saving}
          hint={turma ? `Só a ${turma.nome} enxerga esta categoria no app.` : "Sem turma, a categoria aparece para todas as turmas."}
        />
        <Switch label="Exibir no app" hint="A categoria aparece na tela inicial do GraduellaTv." checked={ativo} onChange={setAtivo} />
      </section>
      <section className="gtv-group">
        <h3>Aparência</h3>
        <div className="gtv-field">
          <span className="gtv-label">Ícone</span>
          <div className="gtv-icons">
            {CATEGORY_ICONS.map((i) => (
              <button key={i.name} type="button" className={i.name === storedIcon ? "gtv-icon-pick is-on" : "gtv-icon-pick"} aria-pressed={i.name === storedIcon} title={i.label} onClick={() => setIcon(i.name)}>
                <Icon name={i.icon} size={20} />
                <span>{i.label}</span>
              </button>
            ))}
          </div>
          {foreignIcon && (
            <span className="gtv-hint">Esta categoria usa o ícone “{storedIcon}”, que não está entre os atalhos. Escolher um acima substitui.</span>
          )}
        </div>
        <div className="gtv-field">
          <span className="gtv-label">Cores da faixa</span>
          <div className="gtv-colors">
            <label>
              <input type="color" aria-label="Cor inicial" value={c1} onChange={(e) => setCores([e.target.value, c2])} /> Cor inicial
            </label>
            <label>
              <input type="color" aria-label="Cor final" value={c2} onChange={(e) => setCores([c1, e.target.value])} /> Cor final
            </label>
            {CATEGORY_PALETTES.map(([a, b]) => (
              <button
                key={a}
                type="button"
                className="gtv-palette"
                aria-label={`Aplicar ${a} e ${b}`}
                title={`Aplicar ${a} e ${b}`}
                style={{ backgroundImage: `linear-gradient(135deg, ${a}, ${b})` }}
                onClick={() => setCores([a, b])}
              />
            ))}
          </div>
        </div>
        <div className="gtv-field">
          <span className="gtv-label">Formato do card</span>
          <div className="gtv-segmented">
            <button type="button" className={layout === "landscape" ? "is-on" : ""} aria-pressed={layout === "landscape"} onClick={() => setLayout("landscape")}>
              Paisagem
            </button>
            <button type="button" className={layout === "portrait" ? "is-on" : ""} aria-pressed={layout === "portrait"} onClick={() => setLayout("portrait")}>
              Retrato
            </button>
          </div>
        </div>
      </section>
    </GtvDialog>
  );
}
