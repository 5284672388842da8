// Invitation flow, third step: the class's layout. Opens the layout the flow used last, else the
// class's first, else a new one; saves local first (a save without the server stays on this
// computer and goes up later). Company models are never edited here: choosing one opens a copy.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useImaging } from "../../imaging";
import { useServices } from "../../shell/services";
import { ConfirmModal, Spinner, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { defaultConviteLayout, newConviteId } from "./layout";
import { LayoutEditor } from "./LayoutEditor";
import { exportLayoutJson, importLayoutJson, type LayoutList } from "./layoutStore";
import { useConviteServices } from "./services";
import { includedItens } from "./stateItems";
import type { ConviteLayout, ConviteTurmaRef } from "./types";
import "./convite.css";
import { messageOf } from "./errors";


type Aberto = { layout: ConviteLayout; dirty: boolean };

export function LayoutStep() {
  const { state, update, tenant } = useEsteiraFlow();
  const { layouts } = useConviteServices();
  const { platform } = useServices();
  const { native } = useImaging();
  const { notify } = useToast();
  const turmaId = state.convite.codigoTurmaId;
  const turmaNome = state.convite.turmaNome;
  const turma: ConviteTurmaRef | null = useMemo(() => (turmaId !== null ? { id: turmaId, nome: turmaNome } : null), [turmaId, turmaNome]);
  const [lista, setLista] = useState<LayoutList | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [aberto, setAberto] = useState<Aberto | null>(null);
  const [salvando, setSalvando] = useState(false);
  const [pergunta, setPergunta] = useState<{ titulo: string; acao: () => unknown; perigo?: boolean } | null>(null);
  // A row id, null for the example data, undefined until the operator chooses (the first row).
  const [amostraId, setAmostraId] = useState<string | null | undefined>(undefined);
  const [recarga, setRecarga] = useState(0);
  const latest = useRef<Aberto | null>(null);
  latest.current = aberto;
  const layoutIdRef = useRef(state.convite.layoutId);
  layoutIdRef.current = state.convite.layoutId;

  useEffect(() => {
    let live = true;
    setLista(null);
    setErro(null);
    (async () => {
      await layouts.syncPendingLayouts(tenant).catch(() => {});
      const list = await layouts.listLayouts(tenant, turmaId);
      if (!live) return;
      setLista(list);
      const wanted = layoutIdRef.current;
      const byState = wanted != null ? list.layouts.find((l) => l.id === wanted || l.serverId === wanted) : undefined;
      const first = list.layouts.find((l) => turmaId !== null && l.codigoTurmaId === turmaId);
      const chosen = byState ?? first;
      setAberto(chosen ? { layout: chosen, dirty: false } : { layout: defaultConviteLayout(turma), dirty: true });
    })().catch((e: unknown) => live && setErro(messageOf(e) || "Falha ao carregar os layouts."));
    return () => {
      live = false;
    };
  }, [layouts, tenant, turmaId, turma, recarga]);

  const listado = (l: ConviteLayout) => lista?.layouts.some((x) => x.id === l.id) ?? false;

  // Replacing the open layout asks first when it has unsaved changes.
  const trocar = (next: () => void) => {
    if (latest.current?.dirty) setPergunta({ titulo: "Há alterações não salvas neste layout. Trocar mesmo assim?", acao: next });
    else next();
  };

  const abrirDaLista = (id: string) => {
    const target = lista?.layouts.find((l) => l.id === id);
    if (!target) return;
    trocar(() => {
      if (target.codigoTurmaId === null && turma) {
        const copia: ConviteLayout = {
          ...target, id: newConviteId("tpl"), serverId: null, nome: `${target.nome} · ${turma.nome || `Turma ${turma.id}`}`,
          codigoTurmaId: turma.id, turmaNome: turma.nome,
        };
        setAberto({ layout: copia, dirty: true });
        notify("Modelo copiado para esta turma. As alterações não afetam a biblioteca.", "info");
      } else {
        setAberto({ layout: target, dirty: false });
      }
    });
  };

  const novo = () => trocar(() => setAberto({ layout: defaultConviteLayout(turma), dirty: true }));

  const duplicar = () => {
    const atual = aberto?.layout;
    if (!atual) return;
    trocar(() =>
      setAberto({
        layout: { ...atual, id: newConviteId("tpl"), serverId: null, nome: `${atual.nome} (cópia)`, codigoTurmaId: turma?.id ?? null, turmaNome: turma?.nome ?? null },
        dirty: true,
      }),
    );
  };

  const importar = () =>
    trocar(async () => {
      try {
        const chosen = await native.openDialog({ title: "Importar layout de convite", filters: [{ name: "Layout (JSON)", extensions: ["json"] }] });
        const path = Array.isArray(chosen) ? chosen[0] : chosen;
        if (!path) return;
        const layout = importLayoutJson(await platform.invoke("read_text_file", { path }));
        setAberto({ layout: { ...layout, codigoTurmaId: turma?.id ?? null, turmaNome: turma?.nome ?? null }, dirty: true });
        notify("Layout importado. Salve para vinculá-lo à turma.", "success");
      } catch (e) {
        notify(messageOf(e) || "Arquivo de layout inválido.", "error");
      }
    });

  const exportar = async () => {
    const layout = aberto?.layout;
    if (!layout) return;
    try {
      const nome = (layout.nome || "layout-convite").replace(/[/\\]+/g, "-");
      const destPath = await native.saveDialog({ defaultPath: `${nome}.json`, filters: [{ name: "Layout (JSON)", extensions: ["json"] }] });
      if (!destPath) return;
      await platform.invoke("save_text_file", { destPath, content: exportLayoutJson(layout) });
      notify("Layout exportado.", "success");
    } catch (e) {
      notify(messageOf(e) || "Falha ao exportar.", "error");
    }
  };

  const excluir = () => {
    const layout = aberto?.layout;
    if (!layout) return;
    setPergunta({
      titulo: `Excluir o layout "${layout.nome}"?`,
      perigo: true,
      acao: async () => {
        await layouts.deleteLayout(tenant, layout);
        notify("Layout excluído.", "success");
        if (state.convite.layoutId === layout.id) update((s) => ({ ...s, convite: { ...s.convite, layoutId: null } }));
        setRecarga((n) => n + 1);
      },
    });
  };

  const salvar = useCallback(async (): Promise<boolean> => {
    const inicio = latest.current;
    if (!inicio) return false;
    setSalvando(true);
    try {
      const result = await layouts.syncLayout(tenant, inicio.layout);
      const saved = result.layout;
      // Edits made while the save was on its way stay, with what the save learnt from the server.
      setAberto((now) =>
        now === inicio || !now
          ? { layout: saved, dirty: false }
          : { layout: { ...now.layout, serverId: saved.serverId, arte: { ...now.layout.arte, url: saved.arte.url, s3Key: saved.arte.s3Key } }, dirty: true },
      );
      setLista((l) => ({ offline: l?.offline ?? false, layouts: [saved, ...(l?.layouts ?? []).filter((x) => x.id !== saved.id)] }));
      update((s) => ({ ...s, convite: { ...s.convite, layoutId: saved.id } }));
      if (result.sincronizado) notify("Layout salvo e disponível para toda a equipe.", "success");
      else notify(`Layout salvo neste computador. ${result.erro || "O servidor não respondeu"} — ele sobe sozinho na próxima tentativa.`, "info");
      return true;
    } catch (e) {
      notify(messageOf(e) || "Falha ao salvar o layout.", "error");
      return false;
    } finally {
      setSalvando(false);
    }
  }, [layouts, tenant, update, notify]);

  const amostras = useMemo(() => includedItens(state), [state]);
  const amostra = amostraId === null ? null : (amostras.find((i) => i.id === amostraId) ?? amostras[0] ?? null);

  const dirty = aberto?.dirty ?? false;
  const nav = useMemo(
    () => ({
      back: () => update((s) => ({ ...s, step: "formandos" })),
      primary: {
        label: dirty ? "Salvar e continuar" : "Continuar para as provas",
        disabled: !aberto || salvando,
        onClick: () => {
          if (!aberto) return;
          if (dirty) {
            void salvar().then((ok) => ok && update((s) => ({ ...s, step: "provas" })));
          } else {
            const layout = aberto.layout;
            void layouts.rememberLayout(tenant, layout).finally(() =>
              update((s) => ({ ...s, step: "provas", convite: { ...s.convite, layoutId: layout.id } })),
            );
          }
        },
      },
    }),
    [aberto, dirty, salvando, salvar, update, layouts, tenant],
  );
  useEsteiraNav(nav);

  if (erro) {
    return (
      <div className="esteira-step-body">
        <div className="esteira-empty" role="alert"><span>{erro}</span></div>
      </div>
    );
  }
  if (!lista) {
    return (
      <div className="esteira-step-body">
        <p className="esteira-muted"><Spinner size={14} /> Carregando layouts da turma…</p>
      </div>
    );
  }

  const layout = aberto?.layout ?? null;
  return (
    <div className="esteira-step-body convite-layout-step">
      <div className="convite-toolbar">
        <label className="convite-field convite-field--inline">
          <span>Layout</span>
          <select className="input" value={layout?.id ?? ""} onChange={(e) => abrirDaLista(e.target.value)}>
            {layout && !listado(layout) && <option value={layout.id}>{`${layout.nome} (não salvo)`}</option>}
            {lista.layouts.map((l) => (
              <option key={l.id} value={l.id}>
                {l.nome}{l.codigoTurmaId === null ? " · modelo" : ""}{l.serverId === null ? " · só neste PC" : ""}
              </option>
            ))}
          </select>
        </label>
        {dirty && <span className="esteira-pill esteira-pill--warn">alterações não salvas</span>}
        {lista.offline && <span className="esteira-pill" title="Não foi possível falar com o servidor">offline</span>}
        <span className="convite-toolbar__gap" />
        <button type="button" className="btn btn--ghost btn--small" onClick={novo}>Novo</button>
        <button type="button" className="btn btn--ghost btn--small" disabled={!layout} onClick={duplicar}>Duplicar</button>
        <button type="button" className="btn btn--ghost btn--small" onClick={importar}>Importar</button>
        <button type="button" className="btn btn--ghost btn--small" disabled={!layout} onClick={() => void exportar()}>Exportar</button>
        <button type="button" className="btn btn--ghost btn--small" disabled={!layout || !listado(layout)} onClick={excluir}>Excluir</button>
        <button type="button" className="btn btn--small" disabled={!layout || salvando} onClick={() => void salvar()}>
          {salvando ? <Spinner size={12} /> : null} Salvar
        </button>
      </div>
      {layout ? (
        <LayoutEditor template={layout} onChange={(next) => setAberto({ layout: next, dirty: true })}
          amostra={amostra} amostras={amostras} onTrocarAmostra={setAmostraId} />
      ) : (
        <div className="esteira-empty">
          <strong>Nenhum layout aberto</strong>
          <span>Crie um layout novo ou importe um arquivo para começar.</span>
        </div>
      )}
      {pergunta && (
        <ConfirmModal title={pergunta.titulo} danger={pergunta.perigo ?? false} confirmLabel={pergunta.perigo ? "Excluir" : "Trocar"}
          onClose={() => setPergunta(null)}
          onConfirm={async () => {
            await pergunta.acao();
            setPergunta(null);
          }} />
      )}
    </div>
  );
}
