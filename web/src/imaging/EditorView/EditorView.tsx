// The editor section: local photos gathered into collections (loose files and folders), each
// edited with the photo editor, every edit remembered across restarts, and the edited photos
// exported at full resolution into a folder.

import { useEffect, useReducer, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { EDITOR_STATE_KEY } from "../../lib/storageKeys";
import type { SectionScreenProps } from "../../shell/frameDeps";
import { useServices } from "../../shell/services";
import { Icon, Spinner, useToast } from "../../ui";
import type { Adjustments } from "../engine";
import { FotoEditor } from "../FotoEditor/FotoEditor";
import { messageOf } from "../FotoEditor/source";
import { dataUrlToBlob, isRawFile } from "../localImages";
import { useImaging } from "../useImaging";
import {
  editorReducer,
  folderCollection,
  isPhotoEdited,
  looseCollection,
  readEditorState,
  viewPhotos,
  type EditorPhoto,
  type EditorState,
} from "./collections";
import { createPageCodec, exportDoneText, exportEdited } from "./exportEdited";
import { windowEditedThumbs, type EditedThumbs } from "./editedThumbs";
import { windowThumbQueue, type ThumbQueue } from "./thumbQueue";
import "../imaging.css";

const STORAGE_FULL = "Não foi possível guardar as edições neste computador: o armazenamento local está cheio. Exporte as fotos editadas para não perdê-las.";

function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

/** A button that shows only its icon; the label is its title and its accessible name. */
function IconButton({ label, icon, onClick, disabled = false, className = "" }: {
  label: string; icon: ReactNode; onClick: () => void; disabled?: boolean; className?: string;
}) {
  return (
    <button type="button" className={`icon-btn ${className}`.trim()} title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      {icon}
    </button>
  );
}

function RawThumb({ path, queue }: { path: string; queue: ThumbQueue }) {
  const ref = useRef<HTMLDivElement>(null);
  const [src, setSrc] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let live = true;
    const start = () =>
      queue.load(path).then(
        (url) => live && setSrc(url),
        () => live && setFailed(true),
      );
    if (typeof IntersectionObserver === "undefined") {
      void start();
      return () => {
        live = false;
      };
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          observer.disconnect();
          void start();
        }
      },
      { rootMargin: "300px" },
    );
    observer.observe(el);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [path, queue]);
  return (
    <div ref={ref} className={failed ? "edsec-thumb__img is-failed" : "edsec-thumb__img"}>
      {src ? <img src={src} alt="" /> : failed ? <span>RAW</span> : <Spinner size={14} />}
    </div>
  );
}

// The windows whose editor has allowed the photos kept from an earlier run.
const restoredWindows = new WeakSet<object>();

// Slider drags change the adjustments many times a second: the strip develops the photo once they rest.
const EDITED_THUMB_SETTLE_MS = 250;

/**
 * An edited photo's thumbnail as developed with its adjustments; until that is ready (and if it
 * fails) the photo's plain thumbnail stays in place.
 */
function EditedThumb({ path, adj, thumbs, children }: { path: string; adj: Adjustments; thumbs: EditedThumbs; children: ReactNode }) {
  const [shown, setShown] = useState<string | null>(null);
  const key = JSON.stringify(adj);
  const adjRef = useRef(adj);
  adjRef.current = adj;
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      thumbs.load(path, adjRef.current).then(
        (url) => live && setShown(url),
        () => {},
      );
    }, EDITED_THUMB_SETTLE_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [path, key, thumbs]);
  if (!shown) return <>{children}</>;
  return (
    <div className="edsec-thumb__img">
      <img alt="" src={shown} />
    </div>
  );
}

export type EditorViewProps = SectionScreenProps & {
  /** The developed filmstrip thumbnails; the window's own by default. */
  editedThumbs?: EditedThumbs | undefined;
};

export function EditorView({ editedThumbs }: EditorViewProps) {
  const services = useServices();
  const { storage, localImages, printFolder } = useImaging();
  const { notify } = useToast();
  const [state, dispatch] = useReducer(editorReducer, undefined, () => {
    try {
      return readEditorState(storage.getItem(EDITOR_STATE_KEY));
    } catch {
      return readEditorState(null);
    }
  });
  const [adding, setAdding] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const warned = useRef(false);
  const stateRef = useRef<EditorState>(state);
  stateRef.current = state;
  const thumbs = windowThumbQueue(services, (path) => localImages.readRawThumb(path));
  const developed =
    editedThumbs ??
    windowEditedThumbs(services, async (path) => {
      if (isRawFile(path)) return dataUrlToBlob(await thumbs.load(path));
      const response = await fetch(localImages.toAssetUrl(path));
      if (!response.ok) throw new Error(`Falha ao ler o arquivo (${response.status})`);
      return response.blob();
    });

  useEffect(() => {
    try {
      storage.setItem(EDITOR_STATE_KEY, JSON.stringify(state));
    } catch {
      // Edits would vanish at the next start: say so once instead of losing them silently.
      if (!warned.current) {
        warned.current = true;
        notify(STORAGE_FULL, "error");
      }
    }
  }, [storage, state, notify]);

  const view = viewPhotos(state);
  const selected = state.photos.find((p) => p.id === state.selectedId) ?? null;
  const editedCount = state.photos.filter((p) => isPhotoEdited(state, p.id)).length;
  const exporting = progress !== null;

  const addPhotos = async () => {
    setAdding(true);
    try {
      const photos = await localImages.pickPhotos();
      dispatch({ type: "add", collection: looseCollection(), photos });
    } catch (e) {
      notify(messageOf(e, "Não foi possível adicionar as fotos."), "error");
    } finally {
      setAdding(false);
    }
  };

  const addFolder = async () => {
    setAdding(true);
    try {
      const picked = await localImages.pickPhotoFolder();
      if (!picked) return;
      if (picked.photos.length === 0) return notify("Nenhuma imagem encontrada na pasta.", "info");
      dispatch({ type: "add", collection: folderCollection(picked.folder), photos: picked.photos });
    } catch (e) {
      notify(messageOf(e, "Não foi possível adicionar a pasta."), "error");
    } finally {
      setAdding(false);
    }
  };

  const remove = (ids: string[]) => dispatch({ type: "remove", ids });

  // Photos kept from an earlier run are shown through the asset scheme again. Their thumbnails wait
  // until it serves them: a picture asked for before would keep the refusal it got. Photos added
  // later are allowed before they join the list.
  const [restored, setRestored] = useState(() => restoredWindows.has(services));
  useEffect(() => {
    if (restoredWindows.has(services)) return;
    let live = true;
    void localImages.authorize(stateRef.current.photos.filter((p) => !isRawFile(p.name)).map((p) => p.path)).then(() => {
      restoredWindows.add(services);
      if (live) setRestored(true);
    });
    return () => {
      live = false;
    };
  }, [localImages, services]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.key !== "Delete" && e.key !== "Backspace") || isTyping(e.target) || e.defaultPrevented) return;
      const id = stateRef.current.selectedId;
      if (!id) return;
      e.preventDefault();
      dispatch({ type: "remove", ids: [id] });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const runExport = async () => {
    if (exporting) return;
    const current = stateRef.current;
    const edited = current.photos.filter((p) => isPhotoEdited(current, p.id));
    if (edited.length === 0) return notify("Nenhuma foto editada para exportar.", "info");
    const folder = await localImages.pickFolder("Exportar fotos editadas para…");
    if (!folder) return;
    setProgress({ done: 0, total: edited.length });
    const codec = createPageCodec();
    try {
      const { ok } = await exportEdited(
        edited,
        current.edits,
        folder,
        current.photos.map((p) => p.path),
        {
          readImageDataUrl: localImages.readImageDataUrl,
          savePrintFile: printFolder.savePrintFile,
          decode: codec.decode,
          encode: codec.encode,
        },
        (done, total) => setProgress({ done, total }),
      );
      notify(exportDoneText(ok, edited.length), ok > 0 ? "success" : "error");
    } finally {
      codec.release();
      setProgress(null);
    }
  };

  const exportButton = (
    <button
      type="button"
      className="btn btn--primary edsec-export"
      title="Exportar as fotos editadas em alta resolução"
      disabled={exporting}
      onClick={() => void runExport()}
    >
      {exporting ? (
        <>
          <Spinner size={14} /> {progress.done}/{progress.total}
        </>
      ) : (
        <>
          <Icon name="Download" size={16} /> Exportar editadas
          {editedCount > 0 && <span className="edsec-badge">{editedCount}</span>}
        </>
      )}
    </button>
  );

  const thumb = (photo: EditorPhoto) => {
    const edited = isPhotoEdited(state, photo.id);
    const select = () => dispatch({ type: "select", id: photo.id });
    const plain = isRawFile(photo.name) ? (
      <RawThumb path={photo.path} queue={thumbs} />
    ) : (
      <div className="edsec-thumb__img">{restored && <img loading="lazy" alt="" src={localImages.toAssetUrl(photo.path)} />}</div>
    );
    return (
      <li key={photo.id}>
        <div
          role="button"
          tabIndex={0}
          className={photo.id === state.selectedId ? "edsec-thumb is-selected" : "edsec-thumb"}
          title={photo.path}
          onClick={select}
          onKeyDown={(e: ReactKeyboardEvent) => {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              select();
            }
          }}
        >
          {edited && restored ? (
            <EditedThumb path={photo.path} adj={state.edits[photo.id]!} thumbs={developed}>
              {plain}
            </EditedThumb>
          ) : (
            plain
          )}
          <span className="edsec-thumb__name">{photo.name}</span>
          {edited && <span className="edsec-thumb__badge">Editada</span>}
          <button
            type="button"
            className="edsec-thumb__remove"
            title="Remover do editor (não apaga o arquivo)"
            aria-label={`Remover ${photo.name}`}
            onClick={(e) => {
              e.stopPropagation();
              remove([photo.id]);
            }}
          >
            ×
          </button>
        </div>
      </li>
    );
  };

  const addButtons = (
    <>
      <button type="button" className="btn" disabled={adding} onClick={() => void addPhotos()}>
        <Icon name="Image" size={16} /> Adicionar fotos
      </button>
      <button type="button" className="btn" disabled={adding} onClick={() => void addFolder()}>
        <Icon name="Folder File Image" size={16} /> Adicionar pasta
      </button>
    </>
  );

  return (
    <div className={`imaging edsec${state.sidebarHidden ? " is-sidebar-hidden" : ""}`}>
      {state.sidebarHidden ? (
        <nav className="edsec-rail">
          <IconButton label="Mostrar coleções" icon={<Icon name="Grid interface" size={18} />} onClick={() => dispatch({ type: "sidebar", hidden: false })} />
          <IconButton
            label={exporting ? `Exportando ${progress.done}/${progress.total}` : "Exportar as fotos editadas em alta resolução"}
            icon={exporting ? <Spinner size={16} /> : <Icon name="Download" size={18} />}
            disabled={exporting}
            onClick={() => void runExport()}
          />
        </nav>
      ) : (
        <aside className="edsec-side">
          <div className="edsec-side__head">
            <span>Coleções</span>
            <div className="edsec-side__tools">
              <IconButton label="Adicionar fotos" icon={<Icon name="Image" size={16} />} disabled={adding} onClick={() => void addPhotos()} />
              <IconButton label="Adicionar pasta" icon={<Icon name="Folder File Image" size={16} />} disabled={adding} onClick={() => void addFolder()} />
              <IconButton label="Ocultar coleções" icon={<Icon name="Arrow left SM" size={16} />} onClick={() => dispatch({ type: "sidebar", hidden: true })} />
            </div>
          </div>
          <ul className="edsec-cols">
            {state.photos.length > 0 && (
              <li>
                <button
                  type="button"
                  className={state.activeCol === "all" ? "edsec-col is-active" : "edsec-col"}
                  onClick={() => dispatch({ type: "switch", id: "all" })}
                >
                  <span className="edsec-col__name">Todas</span>
                  <span className="edsec-col__count">{state.photos.length}</span>
                </button>
              </li>
            )}
            {state.collections.map((c) => {
              const photos = state.photos.filter((p) => p.collectionId === c.id);
              const edited = photos.filter((p) => isPhotoEdited(state, p.id)).length;
              return (
                <li key={c.id} className="edsec-col-row">
                  <button
                    type="button"
                    className={state.activeCol === c.id ? "edsec-col is-active" : "edsec-col"}
                    title={c.id === "__avulsas" ? c.name : c.id}
                    onClick={() => dispatch({ type: "switch", id: c.id })}
                  >
                    <Icon name={c.id === "__avulsas" ? "Image" : "Folder File Image"} size={15} />
                    <span className="edsec-col__name">{c.name}</span>
                    {edited > 0 && <span className="edsec-col__dot" title={`${edited} editada(s)`} />}
                    <span className="edsec-col__count">{photos.length}</span>
                  </button>
                  <button
                    type="button"
                    className="edsec-col__remove"
                    title="Remover coleção"
                    aria-label={`Remover coleção ${c.name}`}
                    onClick={() => dispatch({ type: "removeCollection", id: c.id })}
                  >
                    ×
                  </button>
                </li>
              );
            })}
            {state.collections.length === 0 && <li className="edsec-cols__empty muted">Nenhuma coleção ainda</li>}
          </ul>
          <div className="edsec-side__foot">{exportButton}</div>
        </aside>
      )}
      <section className="edsec-work">
        <div className="edsec-stage">
          {selected ? (
            <FotoEditor
              key={selected.id}
              localPath={selected.path}
              nome={selected.name}
              display="modal"
              embed
              initialAdj={state.edits[selected.id] ?? null}
              onAdjChange={(adj: Adjustments) => dispatch({ type: "edit", id: selected.id, adj })}
            />
          ) : (
            <div className="edsec-empty">
              <Icon name="Painting palette" size={44} />
              <strong>Editor de fotos</strong>
              <span className="muted">Adicione fotos ou uma pasta para começar a editar.</span>
              <div className="edsec-empty__actions">{addButtons}</div>
            </div>
          )}
        </div>
        {state.stripHidden ? (
          <div className="edsec-strip-toggle">
            <button type="button" className="btn btn--sm" title="Mostrar tira de filme" onClick={() => dispatch({ type: "strip", hidden: false })}>
              Fotos
            </button>
          </div>
        ) : (
          <div className="edsec-strip">
            <div className="edsec-strip__bar">
              <span className="muted">{view.length === 1 ? "1 foto" : `${view.length} fotos`}</span>
              <button
                type="button"
                className="btn btn--ghost btn--sm"
                disabled={!selected}
                title={selected ? `Remover “${selected.name}” do editor (Delete) — o arquivo continua no disco` : "Remover a foto selecionada do editor"}
                onClick={() => selected && remove([selected.id])}
              >
                Remover
              </button>
              <IconButton
                label="Ocultar tira de filme"
                className="edsec-strip__hide"
                icon={<Icon name="Hide" size={16} />}
                onClick={() => dispatch({ type: "strip", hidden: true })}
              />
            </div>
            {view.length === 0 ? (
              <div className="edsec-strip__empty muted">{state.photos.length > 0 ? "Coleção vazia" : "Nenhuma foto adicionada"}</div>
            ) : (
              <ul className="edsec-strip__list">{view.map(thumb)}</ul>
            )}
          </div>
        )}
      </section>
    </div>
  );
}


export default EditorView;
