// The invitation layout library ("Layouts de Convite"): company models and class layouts listed,
// created (also from an art file), edited, imported, exported and deleted, away from any class's
// flow.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { createFileDialogs, createNativeDownload } from "../../platform";
import { useServices } from "../../shell/services";
import { ConfirmModal, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { ConvitePreview } from "./ConvitePreview";
import { defaultConviteLayout } from "./layout";
import { LayoutEditor } from "./LayoutEditor";
import { decodeImage } from "./imageCache";
import { duplicateLayout, filterLibrary, layoutCardLines, layoutFromArt, type LibraryFilter } from "./library";
import { useConviteServices } from "./services";
import type { ConviteLayout, ConviteTurma } from "./types";
import "./saida.css";
import { messageOf } from "./errors";


const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp", "heic", "avif"];

type Loaded = { kind: "loading" } | { kind: "erro"; text: string } | { kind: "ok"; layouts: ConviteLayout[]; offline: boolean };
type Editing = { layout: ConviteLayout; dirty: boolean };
type Confirm = { title: string; confirmLabel: string; danger?: boolean; run: () => void | Promise<void> };

const baseNameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;
const stemOf = (name: string) => name.replace(/\.[^.]+$/, "");

export function BibliotecaView() {
  const { tenant, restart } = useEsteiraFlow();
  const { platform } = useServices();
  const { api, layouts: store } = useConviteServices();
  const toast = useToast();
  const dialogs = useMemo(() => createFileDialogs(platform), [platform]);
  const download = useMemo(() => createNativeDownload({ invoke: platform.invoke, channel: platform.channel, ...dialogs }), [platform, dialogs]);

  const [loaded, setLoaded] = useState<Loaded>({ kind: "loading" });
  const [turmas, setTurmas] = useState<ConviteTurma[]>([]);
  const [filtro, setFiltro] = useState<LibraryFilter>("todos");
  const [busca, setBusca] = useState("");
  const [editing, setEditing] = useState<Editing | null>(null);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [saving, setSaving] = useState(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    setLoaded({ kind: "loading" });
    try {
      await store.syncPendingLayouts(tenant).catch(() => {});
      const list = await store.listLayouts(tenant, null);
      if (live.current) setLoaded({ kind: "ok", layouts: list.layouts, offline: list.offline });
    } catch (e) {
      if (live.current) setLoaded({ kind: "erro", text: messageOf(e) || "Falha ao carregar os layouts." });
    }
  }, [store, tenant]);

  useEffect(() => {
    void reload();
    api.listConviteTurmas("turma").then((t) => live.current && setTurmas(t), () => {});
  }, [reload, api]);

  const open = (layout: ConviteLayout, dirty: boolean): void => setEditing({ layout, dirty });
  const novo = (): void => open({ ...defaultConviteLayout(null), nome: "Novo modelo de convite" }, true);

  const exportar = async (layout: ConviteLayout) => {
    try {
      const saved = await download.saveTextFileAs(`${layout.nome || "layout-convite"}.json`, store.exportLayoutJson(layout), "json");
      if (saved) toast.notify("Layout exportado.", "success");
    } catch (e) {
      toast.notify(messageOf(e) || "Falha ao exportar.", "error");
    }
  };

  const importar = async () => {
    try {
      const chosen = await dialogs.openDialog({
        title: "Importar layout ou arte de convite",
        multiple: false,
        filters: [
          { name: "Layout ou arte", extensions: ["json", ...IMAGE_EXTENSIONS] },
          { name: "Layout (JSON)", extensions: ["json"] },
          { name: "Imagens (PNG, JPG…)", extensions: IMAGE_EXTENSIONS },
        ],
      });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      if (/\.json$/i.test(path)) {
        const layout = store.importLayoutJson(await platform.invoke("read_text_file", { path }));
        open(layout, true);
        toast.notify("Layout importado. Salve para guardá-lo na biblioteca.", "success");
        return;
      }
      const dataUrl = await platform.invoke("read_image_data_url", { path });
      const image = await decodeImage(dataUrl).catch(() => null);
      if (!image || !(image.width > 0 && image.height > 0)) throw new Error("Não foi possível ler a imagem escolhida.");
      open(layoutFromArt(stemOf(baseNameOf(path)), dataUrl, image.width, image.height), true);
      toast.notify("Arte importada. Ajuste a foto e os textos por cima e salve.", "success");
    } catch (e) {
      toast.notify(messageOf(e) || "Não foi possível importar esse arquivo.", "error");
    }
  };

  const excluir = (layout: ConviteLayout) =>
    setConfirm({
      title: `Excluir o layout "${layout.nome}"? Isso não afeta os convites já gerados.`,
      confirmLabel: "Excluir",
      danger: true,
      run: async () => {
        await store.deleteLayout(tenant, layout);
        toast.notify("Layout excluído.", "success");
        setEditing((e) => (e && e.layout.id === layout.id ? null : e));
        void reload();
      },
    });

  const salvar = async () => {
    if (!editing) return;
    if (!editing.layout.nome.trim()) return toast.notify("Dê um nome ao layout antes de salvar.", "error");
    setSaving(true);
    try {
      const result = await store.syncLayout(tenant, editing.layout);
      if (!live.current) return;
      setEditing((e) => (e && e.layout.id === editing.layout.id ? { layout: result.layout, dirty: false } : e));
      setLoaded((l) => (l.kind === "ok" ? { ...l, layouts: [result.layout, ...l.layouts.filter((x) => x.id !== result.layout.id)] } : l));
      if (result.sincronizado) toast.notify("Layout salvo e disponível para toda a equipe.", "success");
      else toast.notify(`Layout salvo neste computador. ${result.erro || "O servidor não respondeu"}. Ele sobe sozinho na próxima tentativa.`, "info");
    } catch (e) {
      toast.notify(messageOf(e) || "Falha ao salvar o layout.", "error");
    } finally {
      if (live.current) setSaving(false);
    }
  };

  const voltarParaLista = () => {
    const leave = () => {
      setEditing(null);
      void reload();
    };
    if (editing?.dirty) setConfirm({ title: "Há alterações não salvas neste layout. Sair mesmo assim?", confirmLabel: "Sair", run: leave });
    else leave();
  };

  const nav = useMemo(
    () =>
      editing
        ? {
            back: voltarParaLista,
            primary: { label: editing.dirty ? "Salvar layout" : "Salvo", disabled: !editing.dirty || saving, onClick: (): void => void salvar() },
          }
        : { back: restart, primary: { label: "Novo modelo", onClick: novo } },
    // The handlers read the current editing state; the buttons are rebuilt whenever it changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [editing, saving, restart],
  );
  useEsteiraNav(nav);

  const confirmModal = confirm && (
    <ConfirmModal
      title={confirm.title}
      confirmLabel={confirm.confirmLabel}
      {...(confirm.danger ? { danger: true } : {})}
      onClose={() => setConfirm(null)}
      onConfirm={async () => {
        try {
          await confirm.run();
        } catch (e) {
          toast.notify(messageOf(e) || "Falha ao excluir o layout.", "error");
        } finally {
          setConfirm(null);
        }
      }}
    />
  );

  if (editing) {
    const { layout } = editing;
    const change = (next: ConviteLayout) => setEditing((e) => (e ? { layout: next, dirty: true } : e));
    const turmaLabel = (t: ConviteTurma) => t.turma_nome || t.turma_codigo || `Turma ${t.codigo_turma_id}`;
    const turmaAtual = layout.codigoTurmaId;
    const listed = turmaAtual === null || turmas.some((t) => t.codigo_turma_id === turmaAtual);
    return (
      <div className="esteira-step-body">
        <div className="convite-editor-bar">
          <button type="button" className="btn btn--ghost" onClick={voltarParaLista}>Biblioteca</button>
          <label className="esteira-field">
            Nome
            <input className="input" placeholder="Nome do layout" value={layout.nome} onChange={(e) => change({ ...layout, nome: e.target.value })} />
          </label>
          <label className="esteira-field">
            Usar em
            <select className="input" value={turmaAtual === null ? "" : String(turmaAtual)}
              onChange={(e) => {
                const t = turmas.find((x) => String(x.codigo_turma_id) === e.target.value) ?? null;
                change({ ...layout, codigoTurmaId: t ? t.codigo_turma_id : null, turmaNome: t ? t.turma_nome : null });
              }}>
              <option value="">Modelo da empresa (todas as turmas)</option>
              {!listed && <option value={String(turmaAtual)}>{layout.turmaNome || `Turma ${turmaAtual}`}</option>}
              {turmas.map((t) => <option key={t.codigo_turma_id} value={String(t.codigo_turma_id)}>{turmaLabel(t)}</option>)}
            </select>
          </label>
          {editing.dirty && <span className="esteira-pill esteira-pill--warn">alterações não salvas</span>}
          <button type="button" className="btn btn--ghost" onClick={() => open(duplicateLayout(layout), true)}>Duplicar</button>
          <button type="button" className="btn btn--ghost" onClick={() => void exportar(layout)}>Exportar</button>
          <button type="button" className="btn btn--ghost" onClick={() => excluir(layout)}>Excluir</button>
          <button type="button" className="btn btn--primary" disabled={!editing.dirty || saving} onClick={() => void salvar()}>Salvar</button>
        </div>
        <LayoutEditor template={layout} onChange={change} amostra={null} amostras={[]} onTrocarAmostra={() => {}} />
        {confirmModal}
      </div>
    );
  }

  const layouts = loaded.kind === "ok" ? filterLibrary(loaded.layouts, filtro, busca) : [];
  return (
    <div className="esteira-step-body">
      <div className="convite-toolbar">
        {(["todos", "modelos", "turmas"] as const).map((f) => (
          <button key={f} type="button" className={filtro === f ? "convite-chip is-active" : "convite-chip"} aria-pressed={filtro === f} onClick={() => setFiltro(f)}>
            {f === "todos" ? "Todos" : f === "modelos" ? "Modelos da empresa" : "De turmas"}
          </button>
        ))}
        <input className="input esteira-search" type="search" placeholder="Buscar layout…" value={busca} onChange={(e) => setBusca(e.target.value)} />
        <button type="button" className="btn btn--ghost" onClick={() => void reload()}>Atualizar</button>
        <button type="button" className="btn btn--ghost" title="Importar um layout .json exportado ou criar um layout a partir de uma arte PNG/JPG"
          onClick={() => void importar()}>Importar arte ou layout</button>
        {loaded.kind === "ok" && loaded.offline && <span className="esteira-pill esteira-pill--warn" title="Não foi possível falar com o servidor">offline</span>}
      </div>
      {loaded.kind === "loading" && <p className="esteira-muted">Carregando a biblioteca de layouts…</p>}
      {loaded.kind === "erro" && <p className="esteira-error">{loaded.text}</p>}
      {loaded.kind === "ok" && loaded.layouts.length === 0 && (
        <div className="esteira-empty">
          <strong>Nenhum layout na biblioteca</strong>
          <span>
            Crie um modelo da empresa aqui e ele fica disponível para todas as turmas na Esteira de Convite. Já tem a arte pronta? Use Importar arte ou layout e solte o PNG/JPG: o layout nasce com ela no fundo.
          </span>
          <button type="button" className="btn btn--primary" onClick={novo}>Criar o primeiro modelo</button>
        </div>
      )}
      <div className="convite-biblioteca">
        {layouts.map((layout) => {
          const [dono, tamanho] = layoutCardLines(layout);
          return (
            <div key={layout.id} className="convite-layout-card">
              <button type="button" className="convite-layout-preview" title="Abrir no editor" onClick={() => open(layout, false)}>
                <ConvitePreview template={layout} maxPx={220} />
              </button>
              <strong>{layout.nome}</strong>
              <span className="esteira-muted">{dono}</span>
              <span className="esteira-muted">{tamanho}</span>
              <div className="convite-layout-acoes">
                <button type="button" className="btn btn--ghost" onClick={() => open(layout, false)}>Editar</button>
                <button type="button" className="btn btn--ghost" onClick={() => open(duplicateLayout(layout), true)}>Duplicar</button>
                <button type="button" className="btn btn--ghost" onClick={() => void exportar(layout)}>Exportar</button>
                <button type="button" className="btn btn--ghost" onClick={() => excluir(layout)}>Excluir</button>
              </div>
            </div>
          );
        })}
      </div>
      {confirmModal}
    </div>
  );
}
