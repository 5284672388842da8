// The visual editor of an invitation layout: the layers on the left, the rendered invitation with
// draggable boxes in the middle, the element and page-and-art tabs on the right. It holds only view
// state; every change leaves through onChange as a new layout, and the host keeps it.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createFileDialogs } from "../../platform";
import { useServices } from "../../shell/services";
import { useToast } from "../../ui";
import { isArtImage, useImaging } from "../../imaging";
import { createIntake, type DropPosition } from "../../uploads";
import { EditorLayers } from "./EditorLayers";
import { EditorStage } from "./EditorStage";
import { ElementPanel } from "./ElementPanel";
import { isTypingTarget, nudge, round01 } from "./editorGeometry";
import {
  addElement,
  applyArt,
  deleteElement,
  fitPhotosToWindows,
  imageElementSize,
  updateElement,
} from "./editorOps";
import { findTransparentWindows } from "./findTransparentWindows";
import { decodeImage, pageImageCache } from "./imageCache";
import { PagePanel } from "./PagePanel";
import type { ConviteElemento, ConviteItem, ConviteLayout } from "./types";
import "./layoutEditor.css";
import { messageOf } from "./errors";

export type LayoutEditorProps = {
  template: ConviteLayout;
  /** Receives each new version of the layout; the editor never changes the one it was given. */
  onChange: (layout: ConviteLayout) => void;
  /** The row the preview shows, or null for the example data. */
  amostra: ConviteItem | null;
  amostras: readonly ConviteItem[];
  /** A row's id, or null for the example data. */
  onTrocarAmostra: (id: string | null) => void;
};

export type EditorTab = "elemento" | "pagina";
export type DropZone = "arte" | "palco";


/** The natural size of an image given as a data URL. */
async function imageSize(dataUrl: string): Promise<{ width: number; height: number }> {
  const decoded = await decodeImage(dataUrl).catch(() => null);
  if (!decoded || !(decoded.width > 0 && decoded.height > 0)) throw new Error("Não foi possível ler a imagem escolhida.");
  return { width: decoded.width, height: decoded.height };
}

const inside = (el: Element | null, at: DropPosition | undefined) => {
  if (!el || !at) return false;
  const r = el.getBoundingClientRect();
  return at.x >= r.left && at.x <= r.right && at.y >= r.top && at.y <= r.bottom;
};

export function LayoutEditor(props: LayoutEditorProps) {
  const { template, onChange } = props;
  const { platform } = useServices();
  const { localImages } = useImaging();
  const toast = useToast();
  const intake = useMemo(
    () => createIntake({ ...platform, ...createFileDialogs(platform), listen: platform.events.listen }),
    [platform],
  );

  const [selectedId, setSelectedId] = useState<string | null>(() => template.elementos[0]?.id ?? null);
  const [tab, setTab] = useState<EditorTab>("elemento");
  const [zoom, setZoom] = useState(1);
  const [xray, setXray] = useState(false);
  const [dropOver, setDropOver] = useState<DropZone | null>(null);
  const [busy, setBusy] = useState(false);

  // Another layout opened in the same editor starts with its own first element selected.
  const [shownId, setShownId] = useState(template.id);
  if (shownId !== template.id) {
    setShownId(template.id);
    setSelectedId(template.elementos[0]?.id ?? null);
  }

  const selected = template.elementos.find((e) => e.id === selectedId) ?? null;
  const hasArt = Boolean(template.arte.dataUrl || template.arte.url);

  // Window listeners and awaited work read the layout of the latest render, not of their own.
  const latest = useRef({ template, onChange, selectedId: selected?.id ?? null, toast });
  latest.current = { template, onChange, selectedId: selected?.id ?? null, toast };
  const artZone = useRef<HTMLDivElement | null>(null);
  const stageZone = useRef<HTMLDivElement | null>(null);

  const change = (layout: ConviteLayout) => latest.current.onChange(layout);
  const select = (id: string | null) => {
    setSelectedId(id);
    if (id !== null) setTab("elemento");
  };

  const applyArtFrom = async (dataUrl: string) => {
    const { width, height } = await imageSize(dataUrl);
    const { layout, turnedTo } = applyArt(latest.current.template, dataUrl, width, height);
    change(layout);
    latest.current.toast.notify(turnedTo ? `Arte aplicada e página virada para ${turnedTo}.` : "Arte aplicada.", "success");
  };

  const addImageFrom = async (dataUrl: string) => {
    const { width, height } = await imageSize(dataUrl);
    const current = latest.current.template;
    const { layout, id } = addElement(current, "imagem", { fonte: dataUrl, ...imageElementSize(current.pagina.largura, width, height) });
    change(layout);
    select(id);
    latest.current.toast.notify("Imagem adicionada ao layout.", "success");
  };

  const failWith = (fallback: string) => (error: unknown) => latest.current.toast.notify(messageOf(error) || fallback, "error");

  const pickArt = () => {
    void (async () => {
      const path = await localImages.pickArtImage("Escolher a arte do convite (PNG, JPG…)");
      if (!path) return;
      await applyArtFrom(await localImages.readImageDataUrl(path));
    })().catch(failWith("Falha ao abrir a imagem."));
  };

  const pasteArt = () => {
    void (async () => {
      const dataUrl = await localImages.readClipboardImage();
      if (!dataUrl) {
        latest.current.toast.notify("Não há imagem na área de transferência.", "info");
        return;
      }
      await applyArtFrom(dataUrl);
    })().catch(failWith("Falha ao abrir a imagem."));
  };

  /** An image for an element's field (its picture or mask), from the dialog or the clipboard. */
  const imageForField = (from: "arquivo" | "area", apply: (dataUrl: string) => void) => {
    void (async () => {
      if (from === "area") {
        const dataUrl = await localImages.readClipboardImage();
        if (!dataUrl) latest.current.toast.notify("Não há imagem na área de transferência.", "info");
        else apply(dataUrl);
        return;
      }
      const path = await localImages.pickArtImage();
      if (path) apply(await localImages.readImageDataUrl(path));
    })().catch(failWith("Falha ao abrir a imagem."));
  };

  const encaixar = () => {
    const art = latest.current.template.arte;
    const source = art.dataUrl ?? art.url;
    if (!source) {
      toast.notify("Escolha a arte do convite primeiro.", "info");
      return;
    }
    setBusy(true);
    findTransparentWindows(source, {}, { loadImage: (src) => pageImageCache().load(src) })
      .then((windows) => {
        if (windows.length === 0) {
          latest.current.toast.notify(
            "Nenhuma área transparente encontrada nesta arte. Ela precisa ser um PNG com o recorte vazado.",
            "info",
          );
          return;
        }
        change(fitPhotosToWindows(latest.current.template, windows));
        setSelectedId(null);
        setTab("pagina");
        setXray(true);
        latest.current.toast.notify(`${windows.length} vazado(s) encontrado(s). A foto foi encaixada por baixo da arte.`, "success");
      })
      .catch(failWith("Não foi possível analisar a arte."))
      .finally(() => setBusy(false));
  };

  // Arrow keys and Delete act on the selected element anywhere in the window, except while typing.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target)) return;
      const { template: layout, selectedId: id } = latest.current;
      const element = layout.elementos.find((e) => e.id === id);
      if (!element || element.travado) return;
      if (event.key === "Delete" || event.key === "Backspace") {
        event.preventDefault();
        latest.current.onChange(deleteElement(layout, element.id));
        setSelectedId(null);
        return;
      }
      const move = nudge(event.key, event.shiftKey);
      if (!move) return;
      event.preventDefault();
      latest.current.onChange(updateElement(layout, element.id, { x: round01(element.x + move.dx), y: round01(element.y + move.dy) }));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // A pasted image file becomes an image element (fields keep their own paste).
  const addImageRef = useRef(addImageFrom);
  addImageRef.current = addImageFrom;
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      const target = event.target as HTMLElement | null;
      const tag = target?.tagName?.toLowerCase();
      if (tag === "input" || tag === "textarea") return;
      const fail = (error: unknown) => latest.current.toast.notify(messageOf(error) || "Não foi possível colar a imagem.", "error");
      const data = event.clipboardData;
      const fromItems = data ? [...data.items].filter((i) => i.kind === "file" && i.type.startsWith("image/")).map((i) => i.getAsFile()) : [];
      const file = [...fromItems, ...(data ? data.files : [])].find((f): f is File => f !== null && f.type.startsWith("image/"));
      if (file) {
        event.preventDefault();
        localImages.blobToDataUrl(file).then((dataUrl) => addImageRef.current(dataUrl)).catch(fail);
        return;
      }
      // WebKitGTK hands a paste outside editable content an empty clipboard; the image the user
      // copied is still there for the clipboard reader.
      if (data && data.types.length > 0) return;
      localImages
        .readClipboardImage()
        .then((dataUrl) => (dataUrl ? addImageRef.current(dataUrl) : undefined))
        .catch(fail);
    };
    window.addEventListener("paste", onPaste);
    return () => window.removeEventListener("paste", onPaste);
  }, [localImages]);

  // Native drops: on the art zone the art, on the stage an image, elsewhere an image once there is
  // an art (else the art).
  const dropRef = useRef({ applyArtFrom, addImageFrom });
  dropRef.current = { applyArtFrom, addImageFrom };
  // Pushed in the turn the editor enters the page, as the upload zones do, so no drop misses it.
  useLayoutEffect(() => {
    if (!platform.isDesktopApp) return undefined;
    const zoneAt = (at: DropPosition | undefined): DropZone | null =>
      inside(artZone.current, at) ? "arte" : inside(stageZone.current, at) ? "palco" : null;
    return intake.pushDropTarget({
      onEnter: (at) => setDropOver(zoneAt(at) ?? "palco"),
      onLeave: () => setDropOver(null),
      onPaths: (paths, at) => {
        setDropOver(null);
        const path = paths.find((p) => isArtImage(p));
        if (!path) {
          latest.current.toast.notify("Solte um arquivo PNG, JPG ou WEBP.", "error");
          return;
        }
        const zone = zoneAt(at);
        const { arte } = latest.current.template;
        const asArt = zone === "arte" || (zone === null && !(arte.dataUrl || arte.url));
        localImages
          .readImageDataUrl(path)
          .then((dataUrl) => (asArt ? dropRef.current.applyArtFrom(dataUrl) : dropRef.current.addImageFrom(dataUrl)))
          .catch(failWith("Falha ao ler o arquivo solto."));
      },
    });
    // Everything else is read through `latest` and `dropRef`: the target is pushed once per mount.
  }, [intake, platform.isDesktopApp, localImages]);

  const updateSelected = (patch: Partial<ConviteElemento>) => {
    if (selected) change(updateElement(latest.current.template, selected.id, patch));
  };

  return (
    <div className="ce-editor">
      <EditorLayers
        template={template}
        selectedId={selected?.id ?? null}
        hasArt={hasArt}
        onChange={change}
        onSelect={select}
        onOpenPage={() => setTab("pagina")}
      />
      <EditorStage
        ref={stageZone}
        template={template}
        selectedId={selected?.id ?? null}
        onSelect={setSelectedId}
        onChange={change}
        current={() => latest.current.template}
        amostra={props.amostra}
        amostras={props.amostras}
        onTrocarAmostra={props.onTrocarAmostra}
        hasArt={hasArt}
        xray={xray}
        onXray={setXray}
        zoom={zoom}
        onZoom={setZoom}
        dropOver={dropOver === "palco"}
      />
      <aside className="ce-props panel">
        <div className="ce-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === "elemento"} className={`ce-tab${tab === "elemento" ? " is-on" : ""}`} onClick={() => setTab("elemento")}>
            Elemento
          </button>
          <button type="button" role="tab" aria-selected={tab === "pagina"} className={`ce-tab${tab === "pagina" ? " is-on" : ""}`} onClick={() => setTab("pagina")}>
            Página e arte
          </button>
        </div>
        <div className="ce-props-body">
          {tab === "elemento" ? (
            <ElementPanel template={template} element={selected} onPatch={updateSelected} onImage={imageForField} />
          ) : (
            <PagePanel
              ref={artZone}
              template={template}
              onChange={change}
              hasArt={hasArt}
              dropOver={dropOver === "arte"}
              busy={busy}
              onPickArt={pickArt}
              onPasteArt={pasteArt}
              onEncaixar={encaixar}
            />
          )}
        </div>
      </aside>
    </div>
  );
}
