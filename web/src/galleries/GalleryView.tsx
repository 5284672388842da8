// One gallery: its header and actions, the facial panels, the drop zone and the photo grid with
// selection, deletion, cover and preview; the replacement dialog for dropped names that already
// exist, the duplicate finder and the spreadsheet export.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { ConfirmModal, Icon, Img, Modal, Pagination, Spinner, useToast } from "../ui";
import { UploadDropzone, type UploadItemInput } from "../uploads";
import { formatBytes } from "../lib/format";
import { useLoad, useOnFailure } from "../lib/useLoad";
import { deleteEach } from "./common";
import { DuplicatesDialog } from "./DuplicatesDialog";
import { FacialRecognitionCard, SeparacaoCard } from "./facial";
import { EditarGaleriaModal } from "./GaleriaForm";
import { errorText, useGalleryApi, useNativeDownload, useUploadsOptional } from "./hooks";
import {
  categoryLabel,
  csvFileName,
  existingNamesOf,
  isVideoCategory,
  photosCsv,
  photosToReplace,
  plural,
  replacementTexts,
  storageLabel,
} from "./logic";
import type { Foto, Galeria } from "./types";

const PER_PAGE = 40;
const NO_FOTOS: Foto[] = [];

export type GalleryViewProps = { galeriaId: number; onBack?: () => void; onChanged?: () => void; onDeleted?: () => void };

const truthy = (v: unknown) => v === true || v === 1 || v === "1";

/** The name an upload input goes by. */
export function inputName(item: UploadItemInput): string {
  if (item instanceof File) return item.name;
  if (item.name) return item.name;
  if (item.file) return item.file.name;
  const path = item.path ?? "";
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function GalleryView({ galeriaId, onChanged, onDeleted }: GalleryViewProps) {
  const api = useGalleryApi();
  const { windows, events } = useServices();
  const { notify } = useToast();
  const uploads = useUploadsOptional();
  const download = useNativeDownload();

  const [selection, setSelection] = useState<Set<number>>(new Set());
  const [askDelete, setAskDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [confirm, setConfirm] = useState<"all" | "galeria" | null>(null);
  const [dupsOpen, setDupsOpen] = useState(false);
  const [replace, setReplace] = useState<{ files: UploadItemInput[]; offered: number } | null>(null);
  const [editing, setEditing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const gridRef = useRef<HTMLDivElement>(null);

  // The gallery with the cover shown: each load brings the saved cover, a new cover shows at once.
  const header = useLoad(
    (signal) => api.getGaleria(galeriaId, signal).then((g) => ({ galeria: g as Galeria | null, cover: g.foto_capa_url ?? null })),
    [api, galeriaId],
  );
  useOnFailure(header.error, () => notify("Erro ao carregar galeria", "error"));
  const galeria = header.data?.galeria ?? null;
  const cover = header.data?.cover ?? null;
  const setGaleria = (g: Galeria) => header.setData((d) => ({ galeria: g, cover: d?.cover ?? null }));
  const setCover = (url: string | null) => header.setData((d) => ({ galeria: d?.galeria ?? null, cover: url }));
  const loadGaleria = header.reload;

  // The page asked for; each ask loads again, even of the page shown.
  const [asked, setAsked] = useState({ page: 1, scroll: false });
  const loadPage = useCallback((page: number, scroll = false) => setAsked({ page, scroll }), []);
  const photos = useLoad(
    async (signal) => {
      const wanted = asked.page;
      let answer = await api.listGaleriaFotos(galeriaId, wanted, PER_PAGE, "recent", signal);
      // Photos were deleted: the page asked for no longer exists, so the last one is shown.
      const lastPage = Math.max(1, answer.pagination?.totalPages ?? 1);
      if (wanted > lastPage) answer = await api.listGaleriaFotos(galeriaId, lastPage, PER_PAGE, "recent", signal);
      return { fotos: answer.fotos ?? [], paging: answer.pagination ?? null, page: Math.min(wanted, lastPage), scroll: asked.scroll };
    },
    [api, galeriaId, asked],
  );
  useOnFailure(photos.error, () => notify("Erro ao carregar fotos", "error"));
  const fotos = photos.data?.fotos ?? NO_FOTOS;
  const paging = photos.data?.paging ?? null;
  const page = photos.data?.page ?? 1;
  const loadingFotos = photos.loading;
  // Each page that loads starts with nothing selected.
  const [pageShown, setPageShown] = useState(photos.data);
  if (pageShown !== photos.data) {
    setPageShown(photos.data);
    setSelection(new Set());
    setAskDelete(false);
  }
  useEffect(() => {
    if (photos.data?.scroll) gridRef.current?.scrollIntoView?.({ block: "start", behavior: "smooth" });
  }, [photos.data]);

  // Every photo's name, for the replacement check of drops; a failure reads as none.
  const indexLoad = useLoad((signal) => api.listGaleriaFotosIndex(galeriaId, signal).catch(() => NO_FOTOS), [api, galeriaId]);
  const index = indexLoad.data ?? NO_FOTOS;
  const indexReady = indexLoad.data !== undefined;
  const loadIndex = indexLoad.reload;

  const storage = useLoad((signal) => api.getStorageStatus(signal), [api]).data ?? null;

  const last = uploads?.lastUploaded;
  const seenUpload = useRef(last);
  useEffect(() => {
    if (last === seenUpload.current) return;
    seenUpload.current = last;
    if (last?.kind === "gallery" && last.id === galeriaId) {
      loadGaleria();
      loadPage(1);
      loadIndex();
    }
  }, [last, galeriaId, loadGaleria, loadPage, loadIndex]);

  useAppEvent("uploader:galeria-updated", ({ id }) => {
    if (id !== galeriaId) return;
    loadGaleria();
    onChanged?.();
  });
  useAppEvent("uploader:foto-removida", ({ galeriaId: g }) => {
    if (String(g) !== String(galeriaId)) return;
    loadPage(page);
    loadGaleria();
    loadIndex();
    onChanged?.();
  });

  const existingNames = useMemo(() => existingNamesOf(index), [index]);
  const provider = galeria?.storage_provider_type || storage?.activeProvider || "local";
  const nome = galeria?.nome || `Galeria ${galeriaId}`;
  const total = paging?.total ?? galeria?.qtd_fotos ?? 0;
  const reloadAll = () => {
    loadGaleria();
    loadPage(page);
    loadIndex();
  };

  const toggle = (id: number) =>
    setSelection((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const deleteSelected = async () => {
    setDeleting(true);
    const { ok, failed } = await deleteEach(api, fotos.filter((x) => selection.has(x.id)), provider);
    setDeleting(false);
    setAskDelete(false);
    if (ok) notify(ok === 1 ? "1 foto excluída" : `${ok} fotos excluídas`, "success");
    if (failed) notify(`${failed} não puderam ser excluídas`, "error");
    reloadAll();
    onChanged?.();
  };

  const deleteOne = async (f: Foto) => {
    try {
      await api.deletePhotoByProvider(f, provider);
      notify("Foto excluída", "success");
      loadPage(page);
      loadIndex();
      onChanged?.();
    } catch (error) {
      notify(errorText(error, "Erro ao excluir"), "error");
    }
  };

  const makeCover = async (f: Foto) => {
    try {
      await api.setFotoCapa(galeriaId, f.id);
      setCover(f.url_medium || f.url_original || null);
      notify("Foto de capa atualizada", "success");
    } catch {
      notify("Erro ao definir capa", "error");
    }
  };

  const exportCsv = async () => {
    const rows = index.length > 0 ? index : fotos;
    if (rows.length === 0) {
      notify("Não há fotos nesta galeria para exportar.", "info");
      return;
    }
    setExporting(true);
    try {
      const saved = await download.saveTextFileAs(csvFileName(galeria?.nome, new Date()), photosCsv(rows));
      if (saved) notify(`${rows.length} foto(s) exportada(s) para planilha.`, "success");
    } catch (error) {
      notify(errorText(error, "Falha ao exportar a planilha."), "error");
    } finally {
      setExporting(false);
    }
  };

  const replaceFiles = async (files: UploadItemInput[]) => {
    setReplace(null);
    if (!uploads) return;
    const target = { kind: "gallery" as const, id: galeriaId, nome };
    await uploads.addFiles(target, files.map((item) => {
      const replaceFotos = photosToReplace(index, inputName(item));
      if (item instanceof File) return { file: item, name: item.name, meta: { replaceFotos } };
      return { ...item, meta: { ...item.meta, replaceFotos } };
    }));
  };

  const editGaleria = async () => {
    if (!(await windows.openEditarGaleriaWindow({ id: galeriaId, nome: galeria?.nome ?? null }))) setEditing(true);
  };

  const st = storageLabel(storage);
  const video = isVideoCategory(galeria?.categoria);
  const pages = Math.max(1, paging?.totalPages ?? 1);

  return (
    <div className="gal-view">
      <header className="gal-view__head">
        <span className="gal-view__cover">
          <Img src={cover} alt="" fallback={<Icon name={video ? "Video" : "Image"} size={30} />} />
          {video && <span className="gal-cover__video" title="Galeria de vídeo"><Icon name="Video" size={12} /></span>}
        </span>
        <div className="gal-view__title">
          <div className="gal-view__badges">
            <span className="gal-pill">{categoryLabel(galeria?.categoria)}</span>
            {(st.short.trim() || st.detail) && <span className="gal-pill gal-pill--muted" title={st.detail}>{st.short || "S3"}</span>}
          </div>
          <h1>{galeria ? galeria.nome : "Carregando…"}</h1>
          {galeria?.turma_nome && <span className="muted">{galeria.turma_nome}</span>}
          {galeria?.descricao && <p className="gal-view__desc">{galeria.descricao}</p>}
          <div className="gal-view__stats">
            <span><strong>{total}</strong> Fotos</span>
            {(galeria?.qtd_faces ?? 0) > 0 && <span><strong>{galeria?.qtd_faces}</strong> Faces</span>}
          </div>
        </div>
        {galeria && (
          <div className="gal-view__actions">
            <button type="button" className="btn btn--ghost" onClick={() => void editGaleria()}>
              <Icon name="Edit" size={16} /> Editar galeria
            </button>
            <button type="button" className="btn btn--ghost" disabled={total === 0} onClick={() => setDupsOpen(true)}>
              <Icon name="Scan image" size={16} /> Localizar duplicadas
            </button>
            <button type="button" className="btn btn--ghost" disabled={total === 0 || exporting} onClick={() => void exportCsv()}>
              <Icon name="Download" size={16} /> {exporting ? "Exportando…" : "Exportar Excel"}
            </button>
            <button type="button" className="btn btn--ghost gal-danger-text" onClick={() => setConfirm("all")}>
              <Icon name="Delete" size={16} /> Excluir todas as fotos
            </button>
            <button type="button" className="btn btn--danger" onClick={() => setConfirm("galeria")}>
              <Icon name="Delete" size={16} /> Excluir galeria
            </button>
          </div>
        )}
      </header>

      {truthy(galeria?.reconhecimento_facial_ativo) && (
        <div className="gal-view__facial">
          <FacialRecognitionCard galeriaId={galeriaId} integrated />
          <SeparacaoCard galeriaId={galeriaId} integrated />
        </div>
      )}

      {indexReady ? (
        <UploadDropzone
          target={{ kind: "gallery", id: galeriaId, nome }}
          existingNames={existingNames}
          onDuplicates={(files, offered) => setReplace({ files, offered })}
          allowOriginalSemProcessamento
        />
      ) : (
        <div className="gal-dropzone-wait">
          <Spinner size={16} />
          <div>
            <strong>Carregando informações…</strong>
            <span className="muted">Verificando as fotos já existentes na galeria antes de liberar o envio.</span>
          </div>
        </div>
      )}

      <section className="gal-photos" ref={gridRef}>
        <div className="gal-photos__head">
          <h2>
            Fotos enviadas <span className="muted">({total})</span>
          </h2>
          {selection.size > 0 ? (
            <div className="gal-selbar">
              <span>{selection.size} selecionada(s)</span>
              <button type="button" className="btn btn--ghost" onClick={() => { setSelection(new Set()); setAskDelete(false); }}>Limpar</button>
              {askDelete ? (
                <>
                  <span className="gal-danger-text">Excluir {selection.size} foto(s)?</span>
                  <button type="button" className="btn btn--ghost" disabled={deleting} onClick={() => setAskDelete(false)}>Cancelar</button>
                  <button type="button" className="btn btn--danger" disabled={deleting} onClick={() => void deleteSelected()}>
                    {deleting && <Spinner size={14} />} Confirmar exclusão
                  </button>
                </>
              ) : (
                <button type="button" className="btn btn--danger" onClick={() => setAskDelete(true)}>Excluir</button>
              )}
            </div>
          ) : (
            fotos.length > 0 && (
              <button type="button" className="btn btn--ghost" onClick={() => setSelection(new Set(fotos.map((f) => f.id)))}>
                Selecionar página
              </button>
            )
          )}
        </div>
        {loadingFotos && fotos.length === 0 ? (
          <div className="gal-grid">{Array.from({ length: 12 }, (_, i) => <div key={i} className="gal-tile gal-tile--skeleton" />)}</div>
        ) : fotos.length === 0 ? (
          <div className="gal-empty">
            <Icon name="Image" size={34} />
            <h3>Nenhuma foto ainda</h3>
            <p className="muted">Use a área acima para enviar as primeiras fotos.</p>
          </div>
        ) : (
          <div className={loadingFotos ? "gal-grid is-loading" : "gal-grid"}>
            {fotos.map((f) => (
              <PhotoTile
                key={f.id}
                foto={f}
                selected={selection.has(f.id)}
                onToggle={() => toggle(f.id)}
                onPreview={() => void windows.toPreviewPhoto({ ...f, galeria_id: galeriaId, storage_provider: f.storage_provider || provider })}
                onCover={() => void makeCover(f)}
                onDelete={() => void deleteOne(f)}
              />
            ))}
          </div>
        )}
        {paging && total > 0 && (
          <div className="gal-photos__foot">
            <span className="muted">
              Página {page} de {pages} · {plural(total, "foto", "fotos")}
            </span>
            <Pagination page={page} totalPages={pages} disabled={loadingFotos} onChange={(p) => loadPage(p, true)} />
          </div>
        )}
      </section>

      {confirm === "all" && (
        <ConfirmModal
          title="Excluir TODAS as fotos?"
          danger
          requireText="EXCLUIR"
          confirmLabel="Sim, excluir todas"
          message={
            <div>
              <p>Esta ação vai remover {total} foto(s) desta galeria:</p>
              <ul>
                <li>Os arquivos serão removidos do armazenamento (S3/local/nuvem).</li>
                <li>Os dados de reconhecimento facial serão apagados.</li>
                <li>A foto de capa será removida.</li>
              </ul>
              <p className="gal-danger-text"><strong>Esta ação não pode ser desfeita.</strong></p>
            </div>
          }
          onClose={() => setConfirm(null)}
          onConfirm={async () => {
            const answer = await api.deleteAllGaleriaFotos(galeriaId);
            notify(answer.message || `${answer.deleted ?? 0} foto(s) excluída(s)`, "success");
            setConfirm(null);
            reloadAll();
            onChanged?.();
          }}
        />
      )}
      {confirm === "galeria" && (
        <ConfirmModal
          title="Excluir galeria?"
          danger
          confirmLabel="Sim, excluir"
          message={`Deseja realmente excluir a galeria ${galeria?.nome ?? ""}? Todas as fotos serão excluídas permanentemente. Esta ação não pode ser desfeita.`}
          onClose={() => setConfirm(null)}
          onConfirm={async () => {
            await api.deleteGaleria(galeriaId);
            notify("Galeria excluída", "success");
            setConfirm(null);
            onDeleted?.();
          }}
        />
      )}
      {dupsOpen && galeria && (
        <DuplicatesDialog
          galeria={galeria}
          provider={provider}
          onClose={() => setDupsOpen(false)}
          onDeleted={() => {
            reloadAll();
            onChanged?.();
          }}
        />
      )}
      {replace && <ReplaceDialog files={replace.files} offered={replace.offered} onIgnore={() => setReplace(null)} onReplace={() => void replaceFiles(replace.files)} />}
      {editing && galeria && (
        <EditarGaleriaModal
          galeria={galeria}
          onClose={() => setEditing(false)}
          onSaved={(g) => {
            setGaleria(g);
            setEditing(false);
            events.emitGaleriaUpdated(g.id);
            onChanged?.();
          }}
        />
      )}
    </div>
  );
}

type PhotoTileProps = { foto: Foto; selected: boolean; onToggle: () => void; onPreview: () => void; onCover: () => void; onDelete: () => void };

function PhotoTile({ foto, selected, onToggle, onPreview, onCover, onDelete }: PhotoTileProps) {
  const name = foto.nome_original || foto.nome_arquivo || `Foto ${foto.id}`;
  const faces = foto.face_count ?? 0;
  return (
    <div className={selected ? "gal-tile is-selected" : "gal-tile"} data-foto-id={foto.id}>
      <button type="button" className="gal-tile__img" aria-pressed={selected} aria-label={name} onClick={onToggle}>
        <Img src={foto.url_thumbnail || foto.url_medium || foto.url_original || null} alt={name} loading="lazy" />
      </button>
      {selected && <span className="gal-tile__check"><Icon name="Shield done" size={14} /></span>}
      {faces > 0 && <span className="gal-tile__faces" title={`${faces} rosto(s)`}>{faces}</span>}
      <div className="gal-tile__overlay">
        <span className="gal-tile__name" title={name}>{name}</span>
        <span className="gal-tile__size">{formatBytes(foto.tamanho_arquivo)}</span>
        <span className="gal-tile__btns">
          <button type="button" className="icon-btn" title="Abrir preview em alta" aria-label="Abrir preview em alta" onClick={onPreview}>
            <Icon name="Show" size={15} />
          </button>
          <button type="button" className="icon-btn" title="Definir como capa" aria-label="Definir como capa" onClick={onCover}>
            <Icon name="Star" size={15} />
          </button>
          <button type="button" className="icon-btn" title="Excluir foto" aria-label="Excluir foto" onClick={onDelete}>
            <Icon name="Delete" size={15} />
          </button>
        </span>
      </div>
    </div>
  );
}

type ReplaceDialogProps = { files: UploadItemInput[]; offered: number; onIgnore: () => void; onReplace: () => void };

export function ReplaceDialog({ files, offered, onIgnore, onReplace }: ReplaceDialogProps) {
  const f = files.length;
  const { title, intro } = replacementTexts(f, offered);
  const names = files.map(inputName);
  return (
    <Modal
      title={title}
      role="alertdialog"
      onClose={onIgnore}
      foot={
        <>
          <button type="button" className="btn btn--ghost" onClick={onIgnore}>Ignorar (não enviar)</button>
          <button type="button" className="btn btn--primary" onClick={onReplace}>{f === 1 ? "Substituir arquivo" : "Substituir arquivos"}</button>
        </>
      }
    >
      <p><strong>Qual ação você deseja?</strong></p>
      <p>{intro}</p>
      <ul className="gal-replace-list">
        {names.slice(0, 8).map((n, i) => <li key={`${n}-${i}`}>{n}</li>)}
        {names.length > 8 && <li className="muted">… e mais {names.length - 8}</li>}
      </ul>
      {f === 1 ? (
        <p className="muted">
          <strong>Substituir</strong> envia a nova e remove a antiga de mesmo nome (o vínculo facial da antiga é refeito na próxima leitura).{" "}
          <strong>Ignorar</strong> mantém a atual e não envia o repetido.
        </p>
      ) : (
        <p className="muted">
          <strong>Substituir</strong> envia as novas e remove as antigas de mesmo nome (o vínculo facial das antigas é refeito na próxima leitura).{" "}
          <strong>Ignorar</strong> mantém as atuais e não envia os repetidos.
        </p>
      )}
    </Modal>
  );
}
