// The categories of the catalogue: search, summary, visibility, order and deletion.

import { useState } from "react";
import { useLoad, useOnFailure } from "../lib/useLoad";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { ConfirmModal, Icon, useToast } from "../ui";
import { asFlag } from "./api";
import { errorText, useVideoClients } from "./forms";
import { categoryGradient, categoryIcon, categorySummary, matchesCategory, moveCategory, videoCountText } from "./logic";
import { CategoryEditor } from "./overlays";
import type { CategoryRecord } from "./types";

type Editing = { categoria: CategoryRecord | null; proximaOrdem: number };

const NO_CATEGORIAS: CategoryRecord[] = [];

export function CategoriesTab({ onVerVideos }: { onVerVideos: (categoriaId: number) => void }) {
  const { api } = useVideoClients();
  const { windows } = useServices();
  const toast = useToast();
  const [busca, setBusca] = useState("");
  const [busy, setBusy] = useState(false);
  const [excluindo, setExcluindo] = useState<CategoryRecord | null>(null);
  const [editing, setEditing] = useState<Editing | null>(null);

  const listing = useLoad((signal) => api.listVideoCategories(signal), [api]);
  useOnFailure(listing.error, (error) => toast.notify(errorText(error, "Falha ao carregar categorias"), "error"));
  const categorias = listing.data ?? NO_CATEGORIAS;
  const { loading, reload, setData: setCategorias } = listing;

  useAppEvent("uploader:gtv-categoria-salva", reload);

  const searching = busca.trim() !== "";
  const shown = categorias.filter((c) => matchesCategory(c, busca));

  const abrirEditor = async (categoria: CategoryRecord | null) => {
    const proximaOrdem = categorias.length;
    const opened = categoria
      ? await windows.openGtvCategoriaWindow({ id: categoria.id, nome: categoria.nome })
      : await windows.openGtvCategoriaWindow({ proximaOrdem });
    if (!opened) setEditing({ categoria, proximaOrdem });
  };

  const alternar = async (c: CategoryRecord) => {
    const ativo = !asFlag(c.ativo ?? true);
    try {
      await api.updateVideoCategory(c.id, { ativo });
      toast.notify(ativo ? "Categoria visível no app" : "Categoria oculta no app", "success");
      reload();
    } catch (error) {
      toast.notify(errorText(error, "Não consegui alterar a categoria"), "error");
    }
  };

  const mover = async (index: number, delta: -1 | 1) => {
    const { list, updates } = moveCategory(categorias, index, delta);
    if (updates.length === 0) return;
    setCategorias(list);
    setBusy(true);
    try {
      await Promise.all(updates.map((u) => api.updateVideoCategory(u.id, { ordem: u.ordem })));
    } catch (error) {
      toast.notify(errorText(error, "Não consegui reordenar"), "error");
      reload();
    } finally {
      setBusy(false);
    }
  };

  const excluir = async () => {
    if (!excluindo) return;
    await api.deleteVideoCategory(excluindo.id);
    setExcluindo(null);
    toast.notify("Categoria excluída", "success");
    reload();
  };

  return (
    <div className="gtv-categories">
      <div className="gtv-toolbar">
        <input
          className="input gtv-search"
          type="search"
          placeholder="Buscar categoria…"
          aria-label="Buscar categoria…"
          value={busca}
          onChange={(e) => setBusca(e.target.value)}
        />
        <span className="muted gtv-summary">{categorySummary(categorias)}</span>
        <span className="gtv-toolbar__spacer" />
        <button type="button" className="btn" onClick={reload}>
          <Icon name="Refresh-1" size={16} /> Atualizar
        </button>
        <button type="button" className="btn btn--primary" onClick={() => void abrirEditor(null)}>
          <Icon name="Plus 4 " size={16} /> Nova categoria
        </button>
      </div>

      {loading && categorias.length === 0 ? (
        <p className="gtv-empty">Carregando…</p>
      ) : categorias.length === 0 ? (
        <div className="gtv-empty">
          <p>Nenhuma categoria ainda.</p>
          <p className="muted">Categorias agrupam os vídeos em trilhas no app — bastidores, cerimônia, festa.</p>
          <button type="button" className="btn btn--primary" onClick={() => void abrirEditor(null)}>
            Criar a primeira
          </button>
        </div>
      ) : shown.length === 0 ? (
        <p className="gtv-empty">Nenhuma categoria encontrada para “{busca.trim()}”.</p>
      ) : (
        <div className="gtv-cat-grid">
          {shown.map((c) => {
            const index = categorias.indexOf(c);
            const hidden = !asFlag(c.ativo ?? true);
            const [c1, c2] = categoryGradient(c);
            const turmaHint = c.codigo_turma_id
              ? `Visível só para ${c.turma_nome || `a turma #${c.codigo_turma_id}`}`
              : "Visível para todas as turmas";
            const turmaText = c.turma_nome || (c.codigo_turma_id ? `Turma #${c.codigo_turma_id}` : "Todas as turmas");
            const reorderHint = searching ? "Limpe a busca para reordenar" : undefined;
            return (
              <article key={c.id} className={hidden ? "gtv-cat is-hidden" : "gtv-cat"}>
                <div className="gtv-cat__band" style={{ backgroundImage: `linear-gradient(135deg, ${c1}, ${c2})` }}>
                  <Icon name={categoryIcon(c.icon_name)} size={26} />
                  {hidden && <span className="gtv-tag">Oculta</span>}
                  <span className="gtv-tag gtv-tag--light">{c.layout === "portrait" ? "Retrato" : "Paisagem"}</span>
                </div>
                <div className="gtv-cat__body">
                  <strong>{c.nome}</strong>
                  <span className="muted">/{c.slug}</span>
                  {c.descricao && <p className="gtv-cat__desc">{c.descricao}</p>}
                  <div className="gtv-cat__meta">
                    <button type="button" className="gtv-link" title="Ver os vídeos desta categoria" onClick={() => onVerVideos(c.id)}>
                      {videoCountText(Number(c.total_videos ?? 0))}
                    </button>
                    <span title={turmaHint}>{turmaText}</span>
                    <span>posição {c.ordem}</span>
                  </div>
                </div>
                <div className="gtv-cat__actions">
                  <button type="button" className="icon-btn" aria-label="Subir" title={reorderHint ?? "Subir"} disabled={searching || busy || index <= 0} onClick={() => void mover(index, -1)}>
                    ↑
                  </button>
                  <button
                    type="button"
                    className="icon-btn"
                    aria-label="Descer"
                    title={reorderHint ?? "Descer"}
                    disabled={searching || busy || index >= categorias.length - 1}
                    onClick={() => void mover(index, 1)}
                  >
                    ↓
                  </button>
                  <button type="button" className="btn btn--ghost" onClick={() => void alternar(c)}>
                    <Icon name={hidden ? "Show" : "Hide"} size={14} /> {hidden ? "Exibir no app" : "Ocultar no app"}
                  </button>
                  <button type="button" className="btn btn--ghost" onClick={() => void abrirEditor(c)}>
                    <Icon name="Edit" size={14} /> Editar
                  </button>
                  <button type="button" className="btn btn--ghost gtv-danger" aria-label={`Excluir ${c.nome}`} onClick={() => setExcluindo(c)}>
                    <Icon name="Delete" size={14} />
                  </button>
                </div>
              </article>
            );
          })}
        </div>
      )}

      {excluindo && (
        <ConfirmModal
          title="Excluir categoria"
          message={`“${excluindo.nome}” sai do app e ${Number(excluindo.total_videos ?? 0)} vídeo(s) perdem o vínculo com ela. Os vídeos continuam publicados. Não dá para desfazer.`}
          confirmLabel="Excluir"
          danger
          onConfirm={excluir}
          onClose={() => setExcluindo(null)}
        />
      )}
      {editing && (
        <CategoryEditor
          categoria={editing.categoria}
          proximaOrdem={editing.proximaOrdem}
          display="overlay"
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            reload();
          }}
        />
      )}
    </div>
  );
}
