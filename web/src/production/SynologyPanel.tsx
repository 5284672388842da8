// The NAS settings of the production line: where the originals are searched on the Synology, and
// the connection that validates them. The password goes only to the secure store.

import { useEffect, useState } from "react";
import { dispatchSynologyChanged } from "../shell/events";
import { useServices } from "../shell/services";
import { Spinner, useToast } from "../ui";
import { loadEsteiraPrefs, updateEsteiraPrefs, type SynologyConfig } from "./state";
import { useSynoClient } from "./useSyno";
import "./production.css";

export const emptySynologyConfig = (): SynologyConfig => ({
  host: "",
  port: 5001,
  https: true,
  account: "",
  password: "",
  folders: [],
  allowInvalidCert: false,
});

/** The port typed, or 5001 when that is not a non-zero number. */
export const portFrom = (text: string): number => {
  const value = Number(text);
  return Number.isFinite(value) && value !== 0 && text.trim() !== "" ? value : 5001;
};

/** Everything a sign-in needs is there. */
const complete = (c: SynologyConfig) => c.host !== "" && c.account !== "" && c.password !== "" && c.folders.length > 0;

const plural = (n: number) => `${n} ${n === 1 ? "pasta" : "pastas"}`;
const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : "");

export function SynologyPanel({ tenantId }: { tenantId: string }) {
  const { storage } = useServices();
  const local = storage.local;
  const syno = useSynoClient();
  const { notify } = useToast();
  const [form, setForm] = useState<SynologyConfig>(() => ({ ...emptySynologyConfig(), ...loadEsteiraPrefs(local, tenantId).synology }));
  const [connected, setConnected] = useState(syno.isSynoConnected());
  const [busy, setBusy] = useState(false);
  // A saved connection is signed in again in this window to show it as it is; its failure is said
  // in place of asking for fields that are filled.
  const [checking, setChecking] = useState(false);
  const [failure, setFailure] = useState("");
  const [folder, setFolder] = useState("");

  useEffect(() => {
    let live = true;
    const start = { ...emptySynologyConfig(), ...loadEsteiraPrefs(local, tenantId).synology };
    setForm(start);
    syno
      .withSynoPassword(tenantId, start)
      .then((filled) => {
        if (!live) return;
        setForm(filled);
        // An older save kept the password here: from now on it lives only in the secure store.
        if (start.password) updateEsteiraPrefs(local, tenantId, (prefs) => ({ ...prefs, synology: { ...filled, password: "" } }));
        if (syno.isSynoConnected() || !complete(filled)) return;
        setChecking(true);
        syno
          .synoConnect(filled)
          .then(() => live && setConnected(true))
          .catch((error: unknown) => live && setFailure(messageOf(error) || "Não foi possível conectar ao Synology."))
          .finally(() => live && setChecking(false));
      })
      .catch((error: unknown) => live && notify(messageOf(error) || "Não foi possível ler a senha do Synology.", "error"));
    return () => {
      live = false;
    };
  }, [local, tenantId, syno, notify]);

  const set = (change: Partial<SynologyConfig>) => setForm((f) => ({ ...f, ...change }));
  const trimmedFolder = folder.trim();
  const canAdd = trimmedFolder !== "" && !form.folders.includes(trimmedFolder);
  const addFolder = () => {
    if (!canAdd) return;
    set({ folders: [...form.folders, trimmedFolder] });
    setFolder("");
  };

  const connect = async () => {
    if (!form.host || !form.account || form.folders.length === 0) {
      notify("Informe host, conta e ao menos uma pasta do NAS.", "info");
      return;
    }
    setBusy(true);
    try {
      await syno.synoConnect(form);
      await syno.saveSynoPassword(tenantId, form.password);
      setConnected(true);
      setFailure("");
      updateEsteiraPrefs(local, tenantId, (prefs) => ({ ...prefs, synology: { ...form, password: "" } }));
      notify("Synology conectado.", "success");
      dispatchSynologyChanged(window);
    } catch (error) {
      setConnected(false);
      setFailure(messageOf(error) || "Não foi possível conectar ao Synology.");
      notify(messageOf(error) || "Não foi possível conectar ao Synology.", "error");
    } finally {
      setBusy(false);
    }
  };

  const disconnect = async () => {
    setBusy(true);
    try {
      await syno.synoDisconnect();
      await syno.saveSynoPassword(tenantId, "").catch(() => {});
      setConnected(false);
      updateEsteiraPrefs(local, tenantId, ({ synology: _dropped, ...prefs }) => prefs);
      dispatchSynologyChanged(window);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="syno-panel">
      <div className="syno-summary">
        <strong>Originais pelo FileStation</strong>
        <span className={connected ? "syno-badge syno-badge-on" : "syno-badge"}>{connected ? "Conectado" : "Desconectado"}</span>
      </div>

      <section className="syno-card panel">
        <h3>Servidor e acesso</h3>
        <p className="syno-hint">Dados da API FileStation no DSM.</p>
        <div className="syno-grid">
          <label className="syno-field">
            <span>Host ou IP</span>
            <input className="input" value={form.host} placeholder="192.168.0.10 ou nas.local" onChange={(e) => set({ host: e.target.value.trim() })} />
          </label>
          <label className="syno-field syno-field-port">
            <span>Porta</span>
            <input className="input" inputMode="numeric" value={String(form.port)} onChange={(e) => set({ port: portFrom(e.target.value) })} />
          </label>
          <label className="syno-field">
            <span>Conta DSM</span>
            <input className="input" value={form.account} placeholder="Usuário do NAS" onChange={(e) => set({ account: e.target.value.trim() })} />
          </label>
          <label className="syno-field">
            <span>Senha</span>
            <input className="input" type="password" value={form.password} placeholder="Senha da conta DSM" autoComplete="off"
              onChange={(e) => set({ password: e.target.value })} />
          </label>
        </div>
        <label className="syno-option">
          <input type="checkbox" checked={form.https} onChange={(e) => set({ https: e.target.checked })} />
          <span><strong>Usar HTTPS</strong><small>Conexão protegida com o NAS</small></span>
        </label>
        <label className="syno-option" title="Use apenas em redes confiáveis e após conferir o certificado do NAS.">
          <input type="checkbox" checked={form.allowInvalidCert} onChange={(e) => set({ allowInvalidCert: e.target.checked })} />
          <span><strong>Certificado autoassinado</strong><small>Permitir somente em rede confiável</small></span>
        </label>
      </section>

      <section className="syno-card panel">
        <div className="syno-card-head">
          <h3>Pastas de origem</h3>
          <span className="syno-count">{plural(form.folders.length)}</span>
        </div>
        <p className="syno-hint">Locais pesquisados para encontrar os arquivos originais.</p>
        {form.folders.length === 0 ? (
          <p className="syno-empty">Nenhuma pasta adicionada</p>
        ) : (
          <ul className="syno-chips">
            {form.folders.map((path) => (
              <li key={path} className="syno-chip">
                <span>{path}</span>
                <button type="button" title="Remover pasta" aria-label={`Remover pasta ${path}`}
                  onClick={() => set({ folders: form.folders.filter((f) => f !== path) })}>×</button>
              </li>
            ))}
          </ul>
        )}
        <div className="syno-add">
          <input className="input" value={folder} placeholder="/photo/ensaios/2026" aria-label="Caminho da pasta no NAS"
            onChange={(e) => setFolder(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                addFolder();
              }
            }} />
          <button type="button" className="btn btn--ghost" disabled={!canAdd} onClick={addFolder}>Adicionar</button>
        </div>
      </section>

      <div className="syno-footer">
        <span className={!connected && failure ? "syno-failure" : undefined}>
          {connected
            ? "O NAS está disponível para a Esteira de Edição."
            : !complete(form)
              ? "Preencha os dados e conecte para validar o acesso."
              : failure || "Conecte para validar o acesso."}
        </span>
        <div className="syno-actions">
          {connected && (
            <button type="button" className="btn btn--ghost" disabled={busy || checking} onClick={() => void disconnect()}>Desconectar</button>
          )}
          <button type="button" className="btn btn--primary" disabled={busy || checking} onClick={() => void connect()}>
            {busy || checking ? (<><Spinner size={14} /> Conectando</>) : connected ? "Reconectar" : "Conectar NAS"}
          </button>
        </div>
      </div>
    </div>
  );
}
