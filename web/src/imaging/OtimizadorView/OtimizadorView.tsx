// The optimiser screen: a queue of local JPEGs run through the native optimiser three at a time,
// with quality profiles, three destinations, cancellation and totals.

import { useEffect, useRef, useState } from "react";
import { ConfirmModal, Icon, Spinner, useToast } from "../../ui";
import { folderName } from "../localImages";
import { messageOf } from "../FotoEditor/source";
import { useImaging } from "../useImaging";
import {
  addToQueue,
  DESTINATIONS,
  formatSize,
  ignoredText,
  itemLine,
  newJobId,
  planOutputs,
  PROFILES,
  profileOf,
  runShared,
  totals,
  type DestinationKey,
  type OptimizeResult,
  type ProfileKey,
  type QueueItem,
} from "./logic";
import "../imaging.css";

const WORKERS = 3;

function Segmented<K extends string>({ label, options, value, disabled, onChange }: {
  label: string; options: readonly { key: K; label: string; hint: string }[]; value: K; disabled: boolean; onChange: (key: K) => void;
}) {
  return (
    <div className="otim__segmented" role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.key}
          type="button"
          title={o.hint}
          className={value === o.key ? "otim__seg is-active" : "otim__seg"}
          aria-pressed={value === o.key}
          disabled={disabled}
          onClick={() => onChange(o.key)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function OtimizadorView() {
  const { native, localImages } = useImaging();
  const { notify } = useToast();
  const [items, setItems] = useState<QueueItem[]>([]);
  const [profile, setProfile] = useState<ProfileKey>("alta");
  const [destination, setDestination] = useState<DestinationKey>("suffix");
  const [folder, setFolder] = useState("");
  const [keepMetadata, setKeepMetadata] = useState(true);
  const [running, setRunning] = useState(false);
  const [adding, setAdding] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const cancelled = useRef(false);
  const active = useRef(new Set<string>());
  const itemsRef = useRef(items);
  itemsRef.current = items;
  const mounted = useRef(true);
  const cancelRef = useRef<() => void>(() => {});
  // The queue lives with the screen, and so does its run: once the screen is gone nobody can see
  // or stop the jobs, and adding the same files again could start a second job over them.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      cancelRef.current();
    };
  }, []);

  const sum = totals(items);
  const runnable = items.filter((i) => i.status === "pending" || i.status === "error");
  const current = profileOf(profile);

  const update = (id: string, patch: Partial<QueueItem>) =>
    setItems((list) => list.map((i) => (i.id === id ? { ...i, ...patch } : i)));

  const add = async (pick: () => Promise<{ path: string; name: string }[] | null>, fallback: string) => {
    setAdding(true);
    try {
      const photos = await pick();
      if (!photos) return;
      const { queue, ignored } = addToQueue(itemsRef.current, photos);
      setItems(queue);
      if (ignored > 0) notify(ignoredText(ignored), "info");
    } catch (e) {
      notify(messageOf(e, fallback), "error");
    } finally {
      setAdding(false);
    }
  };

  const chooseFolder = async () => {
    const chosen = await localImages.pickFolder("Escolher pasta de destino");
    if (chosen) setFolder(chosen);
  };

  const run = async () => {
    const batch = itemsRef.current.filter((i) => i.status === "pending" || i.status === "error");
    const { outputs, clashes } = planOutputs(batch, destination, folder);
    const p = profileOf(profile);
    const options = { mode: "ssim", ssimTarget: p.ssimTarget, minQuality: p.minQuality, maxQuality: p.maxQuality, keepMetadata };
    cancelled.current = false;
    setRunning(true);
    setItems((list) =>
      list.map((i) => (clashes.has(i.id) ? { id: i.id, path: i.path, name: i.name, status: "error", error: clashes.get(i.id)! } : i)),
    );
    const work = batch.filter((i) => outputs.has(i.id));
    await runShared(
      work,
      WORKERS,
      async (item) => {
        update(item.id, { status: "processing", error: undefined });
        const jobId = newJobId(item.id);
        active.current.add(jobId);
        try {
          const result = (await native.invoke("optimize_image", {
            inputPath: item.path,
            outputPath: outputs.get(item.id)!,
            options,
            jobId,
          })) as OptimizeResult;
          update(item.id, { status: result.skipped ? "skipped" : "done", result, error: undefined });
        } catch (e) {
          if (cancelled.current) update(item.id, { status: "pending", error: undefined });
          else update(item.id, { status: "error", error: messageOf(e, "Falha ao otimizar.") });
        } finally {
          active.current.delete(jobId);
        }
      },
      () => cancelled.current,
    );
    if (!mounted.current) return;
    setRunning(false);
    if (cancelled.current) notify("Otimização interrompida.", "info");
  };

  const start = () => {
    if (running) return;
    if (runnable.length === 0) return notify("Nenhuma foto pendente na fila.", "info");
    if (destination === "folder" && !folder) return notify("Escolha a pasta de destino primeiro.", "error");
    // Writing into the photos' own folder replaces originals too: it asks the same question.
    if (destination === "overwrite" || planOutputs(runnable, destination, folder).intoSources) return setConfirming(true);
    void run();
  };

  const cancel = () => {
    cancelled.current = true;
    for (const jobId of active.current) native.invoke("cancel_optimize", { jobId }).catch(() => {});
  };
  cancelRef.current = cancel;

  const finished = items.some((i) => i.status === "done" || i.status === "skipped");
  const destinationInfo = DESTINATIONS.find((d) => d.key === destination)!;

  return (
    <div className="imaging otim">
      <header className="otim__head">
        <div>
          <h1 className="otim__title">Otimizar Fotos</h1>
          <p className="otim__subtitle muted">
            Reduz o tamanho dos JPEGs mantendo a resolução e a qualidade visual.
          </p>
        </div>
        <div className="otim__add">
          <button
            type="button"
            className="btn"
            disabled={adding || running}
            onClick={() => void add(localImages.pickPhotos, "Não foi possível adicionar as fotos.")}
          >
            <Icon name="Image" size={16} /> Adicionar fotos
          </button>
          <button
            type="button"
            className="btn"
            disabled={adding || running}
            onClick={() => void add(async () => (await localImages.pickPhotoFolder())?.photos ?? null, "Não foi possível adicionar a pasta.")}
          >
            <Icon name="Folder File Image" size={16} /> Adicionar pasta
          </button>
        </div>
      </header>

      <div className="otim__options">
        <div className="otim__group panel panel--raised">
          <div className="otim__label">Qualidade</div>
          <Segmented label="Qualidade" options={PROFILES} value={profile} disabled={running} onChange={setProfile} />
          <div className="otim__hint muted">{current.hint}</div>
        </div>
        <div className="otim__group panel panel--raised">
          <div className="otim__label">Salvar como</div>
          <Segmented label="Salvar como" options={DESTINATIONS} value={destination} disabled={running} onChange={setDestination} />
          {destination === "folder" ? (
            <div className="otim__folder">
              <button type="button" className="btn btn--sm" disabled={running} onClick={() => void chooseFolder()}>
                <Icon name="Folder File Image" size={14} /> {folder ? folderName(folder) : "Escolher pasta de destino…"}
              </button>
              {folder && <span className="otim__path muted" title={folder}>{folder}</span>}
            </div>
          ) : (
            <div className={destination === "overwrite" ? "otim__hint otim__hint--warn" : "otim__hint muted"}>{destinationInfo.hint}</div>
          )}
        </div>
        <div className="otim__group panel panel--raised">
          <div className="otim__label">Metadados</div>
          <label className="editor-check">
            <input type="checkbox" checked={keepMetadata} disabled={running} onChange={(e) => setKeepMetadata(e.target.checked)} />
            Preservar EXIF e perfil de cor
          </label>
          <div className="otim__hint muted">
            {keepMetadata ? "Data, câmera e ICC seguem no arquivo otimizado." : "Sai só a imagem — arquivo menor, sem data nem perfil."}
          </div>
        </div>
      </div>

      <div className="otim__bar">
        <div className="otim__progress">
          <div className="otim__progress-track">
            <div className="otim__progress-fill" style={{ width: `${sum.progressPct}%` }} />
          </div>
          <div className="otim__stats">
            <span>
              {sum.processed}/{items.length} processadas
            </span>
            {sum.saved > 0 && (
              <span className="otim__saved">
                −{formatSize(sum.saved)} ({sum.savedPct.toFixed(0)}%)
              </span>
            )}
            {sum.done > 0 && <span className="muted">{sum.done} concluídas</span>}
            {sum.skipped > 0 && <span className="muted">{sum.skipped} já otimizada(s)</span>}
            {sum.failed > 0 && <span className="otim__errors">{sum.failed} erro(s)</span>}
          </div>
        </div>
        <div className="otim__actions">
          {!running && items.length > 0 && (
            <button type="button" className="btn btn--ghost" title="Limpar fila" onClick={() => setItems([])}>
              Limpar
            </button>
          )}
          {!running && finished && (
            <button
              type="button"
              className="btn btn--ghost"
              onClick={() => setItems((list) => list.filter((i) => i.status !== "done" && i.status !== "skipped"))}
            >
              Remover concluídas
            </button>
          )}
          {running ? (
            <button type="button" className="btn btn--danger" onClick={cancel}>
              <Spinner size={14} /> Cancelar
            </button>
          ) : (
            <button type="button" className="btn btn--primary" disabled={runnable.length === 0} onClick={start}>
              Otimizar ({runnable.length})
            </button>
          )}
        </div>
      </div>

      {items.length === 0 ? (
        <div className="otim__empty">
          <Icon name="Image" size={40} />
          <strong>Fila de otimização vazia</strong>
          <span className="muted">
            Adicione fotos ou uma pasta. O sistema busca a menor compressão que mantém a qualidade visual e nunca aumenta o arquivo.
          </span>
        </div>
      ) : (
        <ul className="otim__list panel">
          {items.map((item) => (
            <li key={item.id} className={`otim__item otim__item--${item.status}`}>
              <img className="otim__thumb" loading="lazy" alt="" src={localImages.toAssetUrl(item.path)} />
              <div className="otim__item-text">
                <span className="otim__name" title={item.path}>
                  {item.name}
                </span>
                <span className="otim__line">
                  {item.status === "processing" && <Spinner size={12} />} {itemLine(item)}
                </span>
              </div>
              {!running && (item.status === "pending" || item.status === "error") && (
                <button
                  type="button"
                  className="btn btn--ghost btn--sm"
                  onClick={() => setItems((list) => list.filter((i) => i.id !== item.id))}
                >
                  Remover
                </button>
              )}
            </li>
          ))}
        </ul>
      )}

      {confirming && (
        <ConfirmModal
          title="Substituir os originais?"
          danger
          confirmLabel="Substituir e otimizar"
          message={
            <p>
              As fotos originais serão <strong>sobrescritas</strong> pelas versões otimizadas. Esta ação é <strong>irreversível</strong>.
              Prefira "Pasta separada" ou "Sufixo" se quiser manter os originais.
            </p>
          }
          onClose={() => setConfirming(false)}
          onConfirm={() => {
            setConfirming(false);
            void run();
          }}
        />
      )}
    </div>
  );
}

export default OtimizadorView;
