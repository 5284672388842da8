// Gallery flow, photos: the local folders whose photos go to the new gallery.

import { useEffect, useMemo, useRef, useState } from "react";
import { createThumbQueue, type ThumbQueue } from "../../imaging";
import { baseName } from "../../lib/format";
import type { Platform } from "../../platform";
import { useServices } from "../../shell/services";
import { Spinner, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import type { EsteiraFoto } from "../state";
import { isInFolder, photosFromFiles } from "./photos";

const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");

export function FotosStep() {
  const { state, update, pipeline } = useEsteiraFlow();
  const { platform } = useServices();
  const { notify } = useToast();
  const [reading, setReading] = useState(false);

  const addFolder = async () => {
    const chosen = await platform
      .invokePlugin<string | string[] | null>("dialog", "open", { options: { directory: true, multiple: false, title: "Pasta com as fotos da galeria" } })
      .catch(() => null);
    const folder = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!folder || state.pastas.includes(folder)) return;
    setReading(true);
    try {
      const files = await platform.invoke("list_dir_images", { path: folder });
      update((s) => {
        const added = photosFromFiles(s.fotos, files);
        if (added.length === 0) notify("Nenhuma imagem nova encontrada nessa pasta.", "info");
        return { ...s, pastas: [...s.pastas, folder], fotos: [...s.fotos, ...added] };
      });
    } catch (e) {
      notify(messageOf(e) || "Não foi possível ler a pasta.", "error");
    } finally {
      setReading(false);
    }
  };

  const removeFolder = (folder: string) => {
    for (const f of state.fotos) if (isInFolder(f.fonte.localPath, folder)) pipeline.invalidate(f.selecaoFotoId);
    update((s) => ({ ...s, pastas: s.pastas.filter((p) => p !== folder), fotos: s.fotos.filter((f) => !isInFolder(f.fonte.localPath, folder)) }));
  };

  const removePhoto = (id: number) => {
    pipeline.invalidate(id);
    update((s) => ({ ...s, fotos: s.fotos.filter((f) => f.selecaoFotoId !== id) }));
  };

  const count = state.fotos.length;
  const raws = state.fotos.filter((f) => f.fonte.tipo === "raw-local").length;
  const nav = useMemo(
    () => ({
      primary: { label: `Continuar (${count} foto(s))`, disabled: reading || count === 0, onClick: () => update((s) => ({ ...s, step: "config" })) },
    }),
    [count, reading, update],
  );
  useEsteiraNav(nav);

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Fotos da galeria</h2>
      <p className="esteira-step-intro">
        Aponte a(s) pasta(s) com todas as fotos que vão para a galeria. Elas serão editadas em massa na próxima etapa. Arquivos RAW são revelados automaticamente.
      </p>
      <div className="esteira-folders">
        {state.pastas.map((p) => (
          <span key={p} className="esteira-chip" title={p}>
            {baseName(p.replace(/[/\\]+$/, "")) || p}
            <button type="button" title="Remover pasta" aria-label={`Remover pasta ${p}`} onClick={() => removeFolder(p)}>×</button>
          </span>
        ))}
        <button type="button" className="btn btn--ghost" disabled={reading} onClick={() => void addFolder()}>
          {reading ? <Spinner size={14} /> : null} Adicionar pasta
        </button>
      </div>
      <div className="esteira-pills">
        <span className="esteira-pill">{count} foto(s)</span>
        {raws > 0 && <span className="esteira-pill">{raws} em RAW</span>}
      </div>
      {count === 0 ? (
        <div className="esteira-empty"><span>Nenhuma foto ainda. Adicione uma pasta para começar.</span></div>
      ) : (
        <div className="esteira-grid">
          {state.fotos.map((f) => (
            <div key={f.selecaoFotoId} className="esteira-photo">
              <LocalThumb foto={f} />
              <div className="esteira-photo-info">
                <span className={`esteira-source esteira-source--${f.fonte.tipo}`}>{f.fonte.tipo === "raw-local" ? "RAW" : "JPEG"}</span>
                <strong title={f.nomeArquivo}>{f.nomeArquivo}</strong>
                <button type="button" className="btn btn--ghost btn--small" onClick={() => removePhoto(f.selecaoFotoId)}>Remover esta foto</button>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

// The RAW previews of the window's photos step: each a native command, at most three at a time,
// kept by path while the window lives.
const rawThumbs = new WeakMap<object, ThumbQueue>();

function rawThumbQueue(platform: Platform): ThumbQueue {
  let queue = rawThumbs.get(platform);
  if (!queue) {
    queue = createThumbQueue((path) => platform.invoke("read_raw_thumb_data_url", { path, max: 256 }));
    rawThumbs.set(platform, queue);
  }
  return queue;
}

/**
 * A RAW file's embedded preview (256 px), or the local file itself through the asset scheme.
 * Loaded only once the card comes near the visible area: a shoot lists hundreds of photos, and
 * asking for every preview at once would hold the window up.
 */
function LocalThumb({ foto }: { foto: EsteiraFoto }) {
  const { platform } = useServices();
  const ref = useRef<HTMLDivElement>(null);
  const [src, setSrc] = useState<string | null>(null);
  const path = foto.fonte.localPath;
  const raw = foto.fonte.tipo === "raw-local";
  useEffect(() => {
    const el = ref.current;
    if (!path || !platform.isDesktopApp || !el) return;
    let live = true;
    const start = () => {
      const load = raw
        ? rawThumbQueue(platform).load(path)
        : platform.invoke("authorize_asset_paths", { paths: [path] }).then(() => platform.assetUrl(path));
      load.then((url) => live && setSrc(url)).catch(() => {});
    };
    if (typeof IntersectionObserver === "undefined") {
      start();
      return () => {
        live = false;
      };
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        observer.disconnect();
        start();
      },
      { rootMargin: "300px" },
    );
    observer.observe(el);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [platform, path, raw]);
  return <div ref={ref} className="esteira-thumb">{src ? <img src={src} alt="" loading="lazy" /> : null}</div>;
}
