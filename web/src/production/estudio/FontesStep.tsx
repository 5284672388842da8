// Studio flow, originals: the folders (local and on the NAS) searched for each photo's original,
// the report of what was found, and a file chosen by hand for a photo.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { isPhotoFile, useImaging } from "../../imaging";
import { baseName } from "../../lib/format";
import { onSynologyChanged } from "../../shell/events";
import { useServices } from "../../shell/services";
import { Modal, Spinner, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { findLocalOriginals, isRawPath, matchOriginals, sourceLabel, stemOf } from "../matching";
import { useEsteiraNav } from "../nav";
import { loadEsteiraPrefs, updateEsteiraPrefs, type EsteiraFoto, type EsteiraState } from "../state";

const dirOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf("/"), 0)) || "/";
const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");

/** The last choices of a flow written into the preferences, for keys they do not hold yet. */
function rememberChoices(local: Storage | undefined, tenant: string, state: EsteiraState, pastas: string[]) {
  updateEsteiraPrefs(local, tenant, (prefs) => ({
    presetId: state.presetId,
    baseAdj: state.baseAdj,
    exportQuality: state.exportQuality,
    notificar: state.notificar,
    ...prefs,
    ultimasPastas: pastas,
  }));
}

export function FontesStep() {
  const flow = useEsteiraFlow();
  const { state, update, pipeline, syno, tenant } = flow;
  const { platform, storage, windows } = useServices();
  const { localImages } = useImaging();
  const { notify } = useToast();
  const [busy, setBusy] = useState(false);
  const [nasFolders, setNasFolders] = useState<string[]>(() => syno.getSynoConfig()?.folders ?? []);
  const [nasConnected, setNasConnected] = useState(syno.isSynoConnected());
  const [browsing, setBrowsing] = useState(false);
  const stateRef = useRef(state);
  stateRef.current = state;
  const scan = useRef(0);

  const rescan = useCallback(
    async (pastas: string[]) => {
      const run = ++scan.current;
      setBusy(true);
      try {
        const fotos = await matchOriginals(flow.matchDeps(), stateRef.current.fotos, pastas);
        // A newer scan wins.
        if (run !== scan.current) return;
        const before = new Map(stateRef.current.fotos.map((f) => [f.selecaoFotoId, f.fonte.localPath]));
        for (const f of fotos) if (before.get(f.selecaoFotoId) !== f.fonte.localPath) pipeline.invalidate(f.selecaoFotoId);
        update((s) => ({ ...s, pastas, fotos: s.fotos.map((f) => ({ ...f, fonte: fotos.find((n) => n.selecaoFotoId === f.selecaoFotoId)?.fonte ?? f.fonte })) }));
      } catch (e) {
        if (run === scan.current) notify(messageOf(e) || "Não foi possível varrer as pastas.", "error");
      } finally {
        if (run === scan.current) setBusy(false);
      }
    },
    [flow, pipeline, update, notify],
  );

  const refreshNas = useCallback(() => {
    setNasConnected(syno.isSynoConnected());
    setNasFolders(syno.getSynoConfig()?.folders ?? []);
  }, [syno]);

  // On opening: sign in to the NAS with the saved settings (silently), then scan once.
  useEffect(() => {
    let live = true;
    void (async () => {
      const saved = loadEsteiraPrefs(storage.local, tenant).synology;
      if (saved && !syno.isSynoConnected() && platform.isDesktopApp) {
        try {
          await syno.synoConnect(await syno.withSynoPassword(tenant, saved));
        } catch {
          // The settings window shows NAS errors; here the NAS is simply not used.
        }
        if (!live) return;
        refreshNas();
      }
      if (live && stateRef.current.fotos.length > 0 && (stateRef.current.pastas.length > 0 || syno.isSynoConnected())) {
        void rescan(stateRef.current.pastas);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per opening
  }, []);

  useEffect(
    () =>
      onSynologyChanged(window, () => {
        refreshNas();
        void rescan(stateRef.current.pastas);
      }),
    [refreshNas, rescan],
  );

  const setPastas = (pastas: string[]) => {
    rememberChoices(storage.local, tenant, stateRef.current, pastas);
    update((s) => ({ ...s, pastas }));
    void rescan(pastas);
  };

  const addFolder = async () => {
    const chosen = await platform
      .invokePlugin<string | string[] | null>("dialog", "open", { options: { directory: true, multiple: false, title: "Pasta com os originais do ensaio" } })
      .catch(() => null);
    const folder = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!folder || state.pastas.includes(folder)) return;
    setPastas([...state.pastas, folder]);
  };

  const changeNasFolders = async (change: () => Promise<string[]>) => {
    const folders = await change();
    setNasFolders(folders);
    updateEsteiraPrefs(storage.local, tenant, (prefs) => (prefs.synology ? { ...prefs, synology: { ...prefs.synology, folders } } : prefs));
    void rescan(stateRef.current.pastas);
  };

  const chooseFile = async (foto: EsteiraFoto) => {
    const chosen = await localImages.pickPhotos().catch(() => []);
    let path = chosen[0]?.path;
    if (!path) return;
    // The dialog's filters only hide other files; one typed by name is refused here, not at review.
    if (!isPhotoFile(path)) {
      notify(`"${baseName(path)}" não é uma foto. Escolha uma imagem ou um arquivo RAW.`, "error");
      return;
    }
    if (!isRawPath(path)) {
      try {
        const found = await findLocalOriginals(flow.matchDeps(), [dirOf(path)], [stemOf(baseName(path))]);
        const raw = found.find((m) => m.isRaw);
        if (raw) path = raw.path;
      } catch {
        // The chosen file stays.
      }
    }
    const localPath = path;
    pipeline.invalidate(foto.selecaoFotoId);
    update((s) => ({
      ...s,
      fotos: s.fotos.map((f) => (f.selecaoFotoId === foto.selecaoFotoId ? { ...f, fonte: { tipo: isRawPath(localPath) ? "raw-local" : "jpeg-local", localPath } } : f)),
    }));
  };

  const counts = useMemo(() => {
    const c = { raw: 0, jpeg: 0, s3: 0, none: 0 };
    for (const f of state.fotos) {
      if (f.fonte.tipo === "raw-local") c.raw++;
      else if (f.fonte.tipo === "jpeg-local") c.jpeg++;
      else if (f.fonte.tipo === "s3") c.s3++;
      else c.none++;
    }
    return c;
  }, [state.fotos]);

  const canContinue = !busy && state.fotos.some((f) => f.decisao !== "excluir" && f.fonte.tipo !== "nao-encontrada");
  const nav = useMemo(
    () => ({
      back: () => update((s) => ({ ...s, step: "selecao" })),
      primary: { label: "Continuar", disabled: !canContinue, onClick: () => update((s) => ({ ...s, step: "config" })) },
    }),
    [canContinue, update],
  );
  useEsteiraNav(nav);

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Onde estão os originais?</h2>
      <p className="esteira-step-intro">
        Aponte a(s) pasta(s) do ensaio (disco local ou volume de rede). O NAS Synology é configurado no menu Configurações. A esteira casa cada foto selecionada com o arquivo original pelo nome (ignorando a extensão) priorizando RAW, depois JPEG local, depois o NAS e, por fim, o original da nuvem.
      </p>
      <div className="esteira-folders">
        {state.pastas.map((p) => (
          <span key={p} className="esteira-chip" title={p}>
            {baseName(p)}
            <button type="button" title="Remover pasta" aria-label={`Remover pasta ${p}`} onClick={() => setPastas(state.pastas.filter((x) => x !== p))}>×</button>
          </span>
        ))}
        <button type="button" className="btn btn--ghost" onClick={() => void addFolder()}>Adicionar pasta</button>
        <button type="button" className="btn btn--ghost" disabled={busy} onClick={() => void rescan(state.pastas)}>
          {busy ? <Spinner size={14} /> : null} Localizar novamente
        </button>
      </div>
      {nasConnected && (
        <div className="esteira-folders">
          <span className="esteira-muted">NAS Synology</span>
          {nasFolders.map((p) => (
            <span key={p} className="esteira-chip">
              {p}
              <button type="button" title="Remover pasta do NAS" aria-label={`Remover pasta do NAS ${p}`}
                onClick={() => void changeNasFolders(() => syno.removeSynoFolder(p))}>×</button>
            </span>
          ))}
          <button type="button" className="btn btn--ghost" onClick={() => setBrowsing(true)}>Localizar pasta no NAS</button>
        </div>
      )}
      <div className="esteira-pills">
        <span className="esteira-pill">{counts.raw} em RAW</span>
        <span className="esteira-pill">{counts.jpeg} em JPEG local</span>
        <span className="esteira-pill">{counts.s3} da nuvem</span>
        {counts.none > 0 && <span className="esteira-pill esteira-pill--warn">{counts.none} não encontrada(s)</span>}
      </div>
      <div className="esteira-grid">
        {state.fotos.map((f) => (
          <div key={f.selecaoFotoId} className="esteira-photo">
            <button type="button" className="esteira-thumb" title="Abrir em alta"
              onClick={() => void windows.openPhotoPreview({ url: f.urlOriginal || f.urlThumbnail || "", nome: f.nomeArquivo })}>
              {f.urlThumbnail ? <img src={f.urlThumbnail} alt="" loading="lazy" /> : null}
            </button>
            <div className="esteira-photo-info">
              <span className={`esteira-source esteira-source--${f.fonte.tipo}`}>{sourceLabel(f.fonte.tipo)}</span>
              {f.fonte.syno && <span className="esteira-badge" title="Original no NAS Synology">Synology</span>}
              <strong title={f.nomeArquivo}>{f.nomeArquivo}</strong>
              {f.fonte.syno ? <small>NAS: {f.fonte.syno.path}</small> : null}
              {f.fonte.localPath ? <small title={f.fonte.localPath}>{f.fonte.localPath}</small> : null}
              {!f.fonte.localPath && !f.fonte.syno && <small>{f.fonte.tipo === "s3" ? "Original da seleção (S3)" : "Sem arquivo fonte"}</small>}
              {(f.fonte.candidatos?.length ?? 0) > 1 && <small title={f.fonte.candidatos!.join("\n")}>{f.fonte.candidatos!.length} matches</small>}
              <button type="button" className="btn btn--ghost btn--small" onClick={() => void chooseFile(f)}>Escolher arquivo…</button>
            </div>
          </div>
        ))}
      </div>
      {browsing && (
        <NasBrowser
          onClose={() => setBrowsing(false)}
          onPick={(path) => {
            setBrowsing(false);
            void changeNasFolders(() => syno.addSynoFolder(path));
          }}
        />
      )}
    </div>
  );
}

type NasEntry = { name?: string; path?: string };

function NasBrowser({ onClose, onPick }: { onClose: () => void; onPick: (path: string) => void }) {
  const { syno } = useEsteiraFlow();
  const [path, setPath] = useState("");
  const [entries, setEntries] = useState<NasEntry[] | null>(null);
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    setEntries(null);
    setError("");
    syno
      .synoListFolders(path)
      .then((list) => live && setEntries(list as NasEntry[]))
      .catch((e: unknown) => live && setError(messageOf(e) || "Não foi possível listar as pastas do NAS."));
    return () => {
      live = false;
    };
  }, [syno, path]);

  const up = () => {
    const cut = path.lastIndexOf("/");
    setPath(cut > 0 ? path.slice(0, cut) : "");
  };

  return (
    <Modal
      title="Localizar pasta no NAS"
      onClose={onClose}
      className="esteira-nas"
      foot={
        <>
          <button type="button" className="btn btn--ghost" onClick={onClose}>Cancelar</button>
          <button type="button" className="btn btn--primary" disabled={!path}
            title={path ? `Usar ${path}` : "Entre em uma pasta para selecioná-la"} onClick={() => onPick(path)}>Usar esta pasta</button>
        </>
      }
    >
      <div className="esteira-nas-path">
        <button type="button" className="btn btn--ghost btn--small" disabled={!path} onClick={up}>Subir</button>
        <span>{path || "Raiz (compartilhamentos)"}</span>
      </div>
      {error ? (
        <p className="esteira-error">{error}</p>
      ) : entries === null ? (
        <p className="esteira-muted">Carregando…</p>
      ) : entries.length === 0 ? (
        <p className="esteira-muted">Nenhuma subpasta aqui.</p>
      ) : (
        <ul className="esteira-nas-list">
          {entries.map((e) => (
            <li key={e.path}>
              <button type="button" onClick={() => e.path && setPath(e.path)}>{e.name || e.path}</button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
