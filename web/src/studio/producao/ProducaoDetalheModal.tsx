// The production detail of one selection: its data and photos, assignments, the ZIP of the chosen
// photos and the name lists, the delivery of the final files and the board history. In its own
// window ("producao-detalhe") or as an overlay of the board.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { createFileDialogs, createNativeDownload } from "../../platform";
import { answeredId } from "../../lib/ids";
import { useLoad, useOnFailure } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import { ConfirmModal, Modal, useToast } from "../../ui";
import type { EntregaFoto, Fotografo, HistoricoMovimento, Id, KanbanColuna, NivelPrazo, Selecao, SelecaoFoto, Vendedor } from "../types";
import { useStudioApi, useUploadSummary } from "../shared/hooks";
import { isOn, selecaoStatusClass, selecaoStatusLabel } from "../shared/status";
import { StatusBadge } from "../shared/ui";
import { useConferencia } from "../shared/useConferencia";
import { DEFAULT_COLUMN_COLOR } from "./BoardColumn";
import { deadlineLevelOf } from "./deadline";
import { copyTextFor, finishDelivery, missingMessage, zipNameFor, type CopyKey } from "./detalhe";
import { DetalhesTab, EntregaTab, HistoricoTab, Lightbox, useCopiedKey } from "./DetalheTabs";
import "./producao.css";

export type ProducaoDetalheProps = {
  selecaoId: Id;
  selecao?: Selecao | undefined;
  coluna?: KanbanColuna | undefined;
  initialTab?: "detalhes" | "entrega";
  delivery?: readonly NivelPrazo[] | null;
  entradaProducao?: string | null;
  display: "overlay" | "window";
  onClose: () => void;
  onChanged: () => void;
  onRemovido: () => void;
};

type Tab = "detalhes" | "entrega" | "historico";
type Loaded = { selecao: Selecao; historico: HistoricoMovimento[]; fotografos: Fotografo[]; vendedores: Vendedor[] };

const messageOf = (error: unknown, fallback: string) => (error as Error | null)?.message || fallback;
const statusOf = (error: unknown) => (error as { status?: number } | null)?.status;
const idText = (id: Id | null | undefined) => (id === null || id === undefined ? "" : String(id));

function useNativeDownload() {
  const { platform } = useServices();
  return useMemo(
    () =>
      createNativeDownload({
        invoke: platform.invoke,
        channel: platform.channel,
        saveDialog: createFileDialogs(platform).saveDialog,
        clipboard: typeof navigator !== "undefined" ? (navigator.clipboard ?? null) : null,
      }),
    [platform],
  );
}

export function ProducaoDetalheModal(props: ProducaoDetalheProps) {
  const { selecaoId, coluna, delivery, entradaProducao, display, onClose, onChanged, onRemovido } = props;
  const studio = useStudioApi();
  const download = useNativeDownload();
  const { notify } = useToast();
  const { lastUploaded } = useUploadSummary();

  const [tab, setTab] = useState<Tab>(props.initialTab === "entrega" ? "entrega" : "detalhes");
  const [fotografoId, setFotografoId] = useState("");
  const [vendedorId, setVendedorId] = useState("");
  const [saving, setSaving] = useState(false);
  const [zip, setZip] = useState<{ done: number; total: number } | null>(null);
  const [copied, setCopied] = useCopiedKey();
  const [lightbox, setLightbox] = useState<SelecaoFoto | null>(null);
  const [entregaId, setEntregaId] = useState<number | null>(null);
  const [entregaFotos, setEntregaFotos] = useState<EntregaFoto[]>([]);
  const [preparing, setPreparing] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const [confirmFinish, setConfirmFinish] = useState<string[] | null>(null);
  const [confirmUnchecked, setConfirmUnchecked] = useState(false);
  const [confirmRemove, setConfirmRemove] = useState(false);
  const zipRunning = useRef(false);

  // Loading: the detail endpoint, or the four separate calls when the server has none.
  const detail = useLoad<Loaded>(
    async (signal) => {
      try {
        const d = await studio.getProducaoDetalhe(selecaoId, { signal });
        return { selecao: d.selecao, historico: d.historico ?? [], fotografos: d.fotografos ?? [], vendedores: d.vendedores ?? [] };
      } catch (error) {
        const status = statusOf(error);
        if (signal.aborted || (status && status !== 404)) throw error;
      }
      const [selecao, historico, fotografos, vendedores] = await Promise.all([
        studio.getSelecao(selecaoId, { signal }),
        studio.getHistorico(selecaoId, { signal }).then((h) => h?.historico ?? [], () => []),
        studio.listFotografos({ signal }).catch(() => []),
        studio.listVendedores({ signal }).catch(() => []),
      ]);
      return { selecao, historico, fotografos, vendedores };
    },
    [studio, selecaoId],
  );
  useOnFailure(detail.error, () => notify("Erro ao carregar a seleção", "error"));
  const { data: loaded, loading, setData: setLoaded } = detail;
  // The team pickers start from each selection that loads (a newer history alone keeps them).
  const [pickedFor, setPickedFor] = useState<Selecao | undefined>(undefined);
  if (loaded && loaded.selecao !== pickedFor) {
    setPickedFor(loaded.selecao);
    setFotografoId(idText(loaded.selecao.fotografo_id));
    setVendedorId(idText(loaded.selecao.vendedor_id));
  }

  const selecao = loaded?.selecao ?? props.selecao;
  const name = selecao?.formando_nome || `Seleção #${selecaoId}`;
  // The detail endpoint may answer paths: the page and the native downloads need whole addresses.
  const fotos = useMemo(
    () => (loaded?.selecao.fotos ?? []).map((f) => ({
      ...f,
      url_original: studio.absoluteApiUrl(f.url_original) ?? f.url_original,
      url_thumbnail: studio.absoluteApiUrl(f.url_thumbnail),
    })),
    [loaded, studio],
  );
  const selecionadas = useMemo(() => fotos.filter((f) => isOn(f.selecionada)), [fotos]);
  const level = deadlineLevelOf(entradaProducao, null, delivery);

  // The delivery: prepared the first time its tab shows; after a failure, the next showing tries again.
  const preparedFor = useRef<Tab | null>(null);
  const loadEntregaFotos = useCallback(async (id: number) => {
    const list = await studio.listEntregaFotos(id).catch(() => [] as EntregaFoto[]);
    setEntregaFotos(Array.isArray(list) ? list : []);
  }, [studio]);

  useEffect(() => {
    if (tab !== "entrega") {
      preparedFor.current = null;
      return;
    }
    if (entregaId !== null || preparedFor.current === "entrega") return;
    preparedFor.current = "entrega";
    setPreparing(true);
    studio
      .prepararEntrega(selecaoId)
      .then((answer) => {
        // An answer without the delivery's id is a failure: the next showing of the tab tries again.
        const id = answeredId(answer?.entrega_id);
        if (id === null) throw new Error("Resposta inválida ao preparar a entrega.");
        return id;
      })
      .then(
        async (id) => {
          setEntregaId(id);
          await loadEntregaFotos(id);
          setPreparing(false);
        },
        () => {
          setPreparing(false);
          notify("Erro ao preparar a entrega", "error");
        },
      );
  }, [tab, entregaId, studio, selecaoId, notify, loadEntregaFotos]);

  // A finished upload into this delivery brings its files anew.
  useEffect(() => {
    if (entregaId !== null && lastUploaded?.kind === "entrega" && lastUploaded.id === entregaId) void loadEntregaFotos(entregaId);
  }, [lastUploaded, entregaId, loadEntregaFotos]);

  const deliveredNames = useMemo(() => entregaFotos.map((f) => f.NomeArquivo), [entregaFotos]);
  const conferencia = useConferencia(entregaId === null ? null : selecaoId, deliveredNames);

  const saveAssignments = async () => {
    setSaving(true);
    const pick = <T extends { id: Id }>(list: T[], value: string) => (value ? (list.find((x) => String(x.id) === value)?.id ?? value) : null);
    try {
      await studio.atribuirProducao(selecaoId, pick(loaded?.fotografos ?? [], fotografoId), pick(loaded?.vendedores ?? [], vendedorId));
      notify("Atribuições salvas", "success");
      onChanged();
      studio.getHistorico(selecaoId).then(
        (h) => setLoaded((current) => (current ? { ...current, historico: h?.historico ?? current.historico } : current)),
        () => {},
      );
    } catch {
      notify("Erro ao salvar atribuições", "error");
    } finally {
      setSaving(false);
    }
  };

  const downloadZip = async () => {
    if (zipRunning.current || selecionadas.length === 0) return;
    zipRunning.current = true;
    const files = selecionadas.map((f) => ({ url: f.url_original ?? "", name: f.nome_arquivo }));
    setZip({ done: 0, total: files.length });
    try {
      const saved = await download.downloadPhotosZip(files, zipNameFor(name), (p) => setZip({ done: p.done, total: p.total }));
      if (saved) notify("ZIP salvo com sucesso", "success");
    } catch (error) {
      notify(messageOf(error, "Erro ao baixar as fotos"), "error");
    } finally {
      zipRunning.current = false;
      setZip(null);
    }
  };

  const downloadPhoto = async (foto: SelecaoFoto) => {
    try {
      await download.downloadFileAs(foto.url_original ?? "", foto.nome_arquivo);
    } catch {
      notify("Erro ao baixar a foto", "error");
    }
  };

  const copy = async (key: CopyKey) => {
    try {
      await download.copyText(copyTextFor(key, selecionadas.map((f) => f.nome_arquivo)));
      setCopied(key);
    } catch (error) {
      notify(messageOf(error, "Não foi possível copiar"), "error");
    }
  };

  const finish = async () => {
    if (entregaId === null) return;
    setConfirmFinish(null);
    setConfirmUnchecked(false);
    setFinishing(true);
    try {
      await finishDelivery(studio, entregaId, selecaoId);
      notify("Entrega finalizada", "success");
      onRemovido();
    } catch (error) {
      notify(messageOf(error, "Erro ao finalizar a entrega"), "error");
      setFinishing(false);
    }
  };

  // Only a finished check can say that nothing is missing: while the graduate's choice is still
  // loading nothing happens (the button waits for it), and a check that failed asks first.
  const askFinish = () => {
    if (conferencia.loading) return;
    if (conferencia.failed) {
      setConfirmUnchecked(true);
      return;
    }
    const missing = conferencia.faltantes.map((f) => f.nome_arquivo);
    if (missing.length > 0) setConfirmFinish(missing);
    else void finish();
  };

  const cor = coluna?.cor || DEFAULT_COLUMN_COLOR;
  const title = (
      <div className="pd-head__title">
        <strong>{name}</strong>
        <span className="muted pd-pre">{`— Seleção #${selecaoId}`}</span>
        {selecao && <StatusBadge cls={selecaoStatusClass(selecao.status)}>{selecaoStatusLabel(selecao.status)}</StatusBadge>}
        {coluna && <span className="kb-tag" style={{ color: cor, borderColor: cor }}>{coluna.nome}</span>}
        {level && <span className="pd-level" style={{ color: level.cor }}>{`${level.dias}d em produção · ${level.label}`}</span>}
      </div>
  );
  const tabs = (
      <div className="pd-tabs" role="tablist">
        {(["detalhes", "entrega", "historico"] as const).map((key) => (
          <button key={key} type="button" role="tab" aria-selected={tab === key} className={tab === key ? "pd-tabs__tab is-active" : "pd-tabs__tab"}
            onClick={() => setTab(key)}>
            {key === "detalhes" ? "Detalhes" : key === "entrega" ? "Entrega" : <>Histórico <span className="muted">({loaded?.historico.length ?? 0})</span></>}
          </button>
        ))}
      </div>
  );

  const body = loading ? (
    <div className="pd-loading">
      <span className="pd-pre"> Carregando informações da seleção…</span>
      <div className="pd-skeleton" aria-hidden="true">
        <span className="pd-skeleton__title" />
        {Array.from({ length: 6 }, (_, i) => <span key={`p${i}`} className="pd-skeleton__pair" />)}
        <span className="pd-skeleton__title" />
        <div className="pd-grid">{Array.from({ length: 12 }, (_, i) => <span key={`t${i}`} className="pd-skeleton__tile" />)}</div>
      </div>
    </div>
  ) : !selecao ? null : tab === "detalhes" ? (
    <DetalhesTab
      selecao={selecao} fotos={fotos} fotografos={loaded?.fotografos ?? []} vendedores={loaded?.vendedores ?? []}
      fotografoId={fotografoId} vendedorId={vendedorId} onFotografo={setFotografoId} onVendedor={setVendedorId}
      saving={saving} onSave={() => void saveAssignments()} onOpenPhoto={setLightbox} onDownloadPhoto={(f) => void downloadPhoto(f)}
      zip={zip} onZip={() => void downloadZip()} copied={copied} onCopy={(k) => void copy(k)}
    />
  ) : tab === "entrega" ? (
    <EntregaTab entregaId={entregaId} preparing={preparing} fotos={entregaFotos} selecionadas={conferencia.selecionadas.length}
      conferencia={conferencia} name={name} finishing={finishing} onFinish={askFinish} />
  ) : (
    <HistoricoTab historico={loaded?.historico ?? []} />
  );

  const foot = (
    <>
      <button type="button" className="btn btn--ghost pd-remove" onClick={() => setConfirmRemove(true)}>Remover da produção</button>
      <button type="button" className="btn btn--ghost" onClick={onClose}>Fechar</button>
    </>
  );

  const overlays = (
    <>
      {lightbox && <Lightbox foto={lightbox} onClose={() => setLightbox(null)} />}
      {confirmFinish && (
        <ConfirmModal title="Finalizar com pendências" message={missingMessage(confirmFinish)} confirmLabel="Finalizar mesmo assim" danger
          onClose={() => setConfirmFinish(null)} onConfirm={() => void finish()} />
      )}
      {confirmUnchecked && (
        <ConfirmModal title="Finalizar sem conferência"
          message="Não foi possível conferir as fotos selecionadas pelo formando. Deseja finalizar a entrega mesmo assim?"
          confirmLabel="Finalizar mesmo assim" danger onClose={() => setConfirmUnchecked(false)} onConfirm={() => void finish()} />
      )}
      {confirmRemove && (
        <ConfirmModal title="Remover da produção" message={`Remover ${name} da produção? A seleção volta para a lista de seleções ativas.`}
          confirmLabel="Remover" danger onClose={() => setConfirmRemove(false)}
          onConfirm={async () => {
            await studio.removerDoKanban(selecaoId);
            setConfirmRemove(false);
            notify("Seleção removida da produção", "success");
            onRemovido();
          }} />
      )}
    </>
  );

  if (display === "window") {
    return (
      <div className="pd-window">
        <header className="pd-window__head">{title}{tabs}</header>
        <div className="pd-window__body">{body}</div>
        <footer className="pd-window__foot">{foot}</footer>
        {overlays}
      </div>
    );
  }
  return (
    <>
      <Modal title={title} className="pd-modal" onClose={onClose} foot={foot}>{tabs}{body}</Modal>
      {overlays}
    </>
  );
}
