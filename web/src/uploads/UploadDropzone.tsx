// The area where photos enter a target's queue: native drops and the desktop's dialogs inside the
// application, the browser's own drops and file chooser outside it.

import { useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { createFileDialogs } from "../platform";
import { onOriginalSemProcessamento } from "../shell/events";
import { useServices } from "../shell/services";
import { Icon, useToast } from "../ui";
import type { UploadItemInput, UploadTarget } from "./context";
import { UploadsContext } from "./context";
import {
  acceptAttribute,
  browserItems,
  checkLowRes,
  duplicatesIgnoredText,
  splitDuplicates,
  withKeepOriginal,
  type IntakeItem,
} from "./dropzone";
import { baseName, createIntake, uploadImageExtensions } from "./intake";
import { getOriginalSemProcessamento, setOriginalSemProcessamento } from "./tuning";
import "./dropzone.css";

export type UploadDropzoneProps = {
  target: UploadTarget;
  /** Lower-cased names already in the target; matching files are not queued. */
  existingNames?: ReadonlySet<string>;
  onDuplicates?: (duplicates: UploadItemInput[], offered: number) => void;
  onLowRes?: () => void;
  hint?: string;
  extensions?: readonly string[];
  formatsHint?: string;
  allowOriginalSemProcessamento?: boolean;
};

const FOOTER_TAIL = " — pastas são lidas inclusive as subpastas";

/** The shorter side of an image at a URL, 0 when it does not load. */
function shortSideAt(url: string): Promise<number> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(Math.min(image.naturalWidth, image.naturalHeight));
    image.onerror = () => resolve(0);
    image.src = url;
  });
}

export function UploadDropzone(props: UploadDropzoneProps) {
  const { platform, storage } = useServices();
  // A window without an upload queue still shows the zone; what it is offered has nowhere to go.
  const uploads = useContext(UploadsContext);
  const toast = useToast();
  // Zones of one window share the page's drop stack whichever intake pushed them.
  const intake = useMemo(
    () => createIntake({ ...platform, ...createFileDialogs(platform), listen: platform.events.listen }),
    [platform],
  );
  const inApp = platform.isDesktopApp;

  const [active, setActive] = useState(false);
  const [reading, setReading] = useState(false);
  const [keepOriginal, setKeepOriginal] = useState(() => getOriginalSemProcessamento(storage.local));
  const chooser = useRef<HTMLInputElement>(null);

  // The drop target lives from mount to unmount; what it calls must see the latest props.
  const latest = useRef({ props, uploads, toast, keepOriginal });
  latest.current = { props, uploads, toast, keepOriginal };
  const lowResRun = useRef(0);

  useEffect(() => onOriginalSemProcessamento(window, setKeepOriginal), []);
  useEffect(() => () => void (lowResRun.current += 1), []);

  const accept = async (offered: IntakeItem[]) => {
    if (offered.length === 0) return;
    const { props: p, uploads: u, toast: t, keepOriginal: keep } = latest.current;
    const items = withKeepOriginal(offered, Boolean(p.allowOriginalSemProcessamento) && keep);
    if (p.onLowRes) startLowResCheck(items, p.onLowRes);
    const { fresh, duplicates } = splitDuplicates(items, p.existingNames);
    if (duplicates.length > 0) {
      if (p.onDuplicates) p.onDuplicates(duplicates, items.length);
      else t.notify(duplicatesIgnoredText(duplicates.length), "info");
    }
    if (fresh.length === 0) return;
    if (u) await u.addFiles(p.target, fresh);
    else console.warn("[upload] nenhuma fila de envio nesta janela;", fresh.length, "arquivo(s) ignorado(s)");
  };

  // Runs beside the queuing, never before it; a newer offer cancels the check still running.
  const startLowResCheck = (items: IntakeItem[], onLowRes: () => void) => {
    const run = ++lowResRun.current;
    void checkLowRes(items, {
      cancelled: () => lowResRun.current !== run,
      onLowRes,
      pause: () => new Promise((resolve) => setTimeout(resolve, 0)),
      async measure(item) {
        if (item.file) {
          const url = URL.createObjectURL(item.file);
          try {
            return await shortSideAt(url);
          } finally {
            URL.revokeObjectURL(url);
          }
        }
        if (!item.path) return 0;
        try {
          // A dropped or chosen file is not yet readable through the asset scheme.
          if (inApp) await platform.invoke("authorize_asset_paths", { paths: [item.path] });
        } catch {
          return 0;
        }
        return shortSideAt(platform.assetUrl(item.path));
      },
    });
  };

  const acceptPaths = (paths: string[]) => accept(paths.map((path) => ({ path, name: baseName(path) })));

  const report = (error: unknown) => latest.current.toast.notify(error instanceof Error ? error.message : String(error), "error");

  // The reading state covers a folder walk; what it finds is queued, an empty find is told.
  const readFolders = (find: (exts: readonly string[]) => Promise<string[]>, noneFound: string) => {
    setReading(true);
    find(latest.current.props.extensions ?? uploadImageExtensions)
      .then((found) => {
        if (found.length > 0) return acceptPaths(found);
        latest.current.toast.notify(noneFound, "info");
        return undefined;
      })
      .catch(report)
      .finally(() => setReading(false));
  };

  // A layout effect: the zone is a drop target from the turn it enters the page, so a drop that
  // arrives before the next frame's effects finds it rather than the "no zone" message.
  useLayoutEffect(() => {
    if (!inApp) return undefined;
    return intake.pushDropTarget({
      onEnter: () => setActive(true),
      onLeave: () => setActive(false),
      onPaths: (paths) =>
        readFolders(
          (exts) => intake.expandDroppedPaths(paths, exts),
          "Nenhuma imagem reconhecida no que foi arrastado.",
        ),
    });
    // accept and report read everything through `latest`; the target is pushed once per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [intake, inApp]);

  const pickFiles = () => {
    if (!inApp) {
      chooser.current?.click();
      return;
    }
    intake
      .pickUploadFiles(props.extensions ?? uploadImageExtensions)
      .then(acceptPaths)
      .catch(report);
  };

  const pickFolders = () =>
    readFolders((exts) => intake.pickUploadFolders(exts), "Nenhuma imagem encontrada nas pastas escolhidas.");

  // Every open zone of the page follows the choice through the window event.
  const toggleKeepOriginal = (on: boolean) => setOriginalSemProcessamento(storage.local, on, window);

  // Outside the application the browser's own drag and drop brings the files.
  const browserDrop = inApp
    ? {}
    : {
        onDragOver: (e: DragEvent) => {
          e.preventDefault();
          setActive(true);
        },
        onDragLeave: () => setActive(false),
        onDrop: (e: DragEvent) => {
          e.preventDefault();
          setActive(false);
          void accept(browserItems([...e.dataTransfer.files], props.extensions)).catch(report);
        },
      };

  const heading = reading ? "Lendo as pastas…" : active ? "Solte para adicionar à fila" : "Arraste fotos ou pastas para enviar";
  const className = `upload-dropzone${active ? " upload-dropzone--active" : ""}${reading ? " upload-dropzone--reading" : ""}`;

  return (
    <div className={className} data-testid="upload-dropzone" {...browserDrop}>
      <div className="upload-dropzone__icon">
        <Icon name="Cloud upload" size={28} />
      </div>
      <strong className="upload-dropzone__title">{heading}</strong>
      <span className="upload-dropzone__hint">
        {props.hint ?? "As fotos são enviadas ao armazenamento automaticamente e acompanhe no topo."}
      </span>
      <div className="upload-dropzone__actions">
        <button type="button" className="btn btn--primary" disabled={reading} onClick={pickFiles}>
          Selecionar arquivos
        </button>
        {inApp && (
          <button type="button" className="btn btn--ghost" disabled={reading} onClick={pickFolders}>
            Selecionar pastas
          </button>
        )}
      </div>
      {props.allowOriginalSemProcessamento && (
        <label className="upload-dropzone__switch" title="Enviar o original sem redimensionamento">
          <input
            type="checkbox"
            role="switch"
            checked={keepOriginal}
            onChange={(e) => toggleKeepOriginal(e.target.checked)}
          />
          <span className="upload-dropzone__switch-track" aria-hidden="true" />
          <span className="upload-dropzone__switch-text">
            <strong>Envio do arquivo original sem processamento</strong>
            <span>O original sobe exatamente como está no disco, sem redimensionar.</span>
          </span>
        </label>
      )}
      <span className="upload-dropzone__formats">{(props.formatsHint ?? "JPG, PNG e demais imagens") + FOOTER_TAIL}</span>
      {!inApp && (
        <input
          ref={chooser}
          type="file"
          multiple
          hidden
          accept={acceptAttribute(props.extensions)}
          data-testid="upload-dropzone-chooser"
          onChange={(e) => {
            const files = [...(e.target.files ?? [])];
            e.target.value = "";
            void accept(files.map((file) => ({ file, name: file.name }))).catch(report);
          }}
        />
      )}
    </div>
  );
}

export const UNCLAIMED_DROP_TEXT = "Nenhuma área de envio recebeu os arquivos. Abra o destino e arraste-os de novo.";

/**
 * A window's watch over native drops: its page listens for them from the start (before the first
 * drop zone can mount, so that no drop arrives unheard), and a drop that finds no drop zone is
 * told to the user instead of vanishing. Rendered once per window, inside its toasts.
 */
export function NativeDropWatch() {
  const { platform } = useServices();
  const toast = useToast();
  const notify = useRef(toast.notify);
  notify.current = toast.notify;
  const intake = useMemo(
    () => createIntake({ ...platform, ...createFileDialogs(platform), listen: platform.events.listen }),
    [platform],
  );
  // During render, not in an effect: the zones below run their effects before this one would.
  if (platform.isDesktopApp) intake.listenForDrops();
  useEffect(() => intake.onUnclaimedDrop(() => notify.current(UNCLAIMED_DROP_TEXT, "info")), [intake]);
  return null;
}
