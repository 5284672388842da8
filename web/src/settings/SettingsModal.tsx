// The settings screen: a side navigation of tabs and one pane per tab. In the desktop application
// it fills the "child-settings" window; in a plain browser it lies over the main window.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAuth } from "../shell/auth";
import { useServices } from "../shell/services";
import { useUpdater } from "../shell/updater";
import { createPrintFolder } from "../imaging";
import { createFileDialogs } from "../platform";
import { createVideoClients } from "../video";
import { CloseIcon } from "../ui";
import { AccountPane, useStorageUsage } from "./AccountPane";
import { ActivityPane } from "./ActivityPane";
import { DiagnosticsTab } from "./diagnostics/DiagnosticsTab";
import type { SettingsEnv, SystemFigures } from "./env";
import { tabsFor, type HistoryEntry, type TabId } from "./logic";
import { AboutPane, AppearancePane, NasPane, PrintPane } from "./panes";
import { SpeedTestPanel } from "./speed/SpeedTestPanel";
import { tabIcon } from "./icons";
import { TEXTS } from "./texts";
import { UploadPane } from "./UploadPane";
import { useUploadTuning } from "./uploadTuning";
import "./settings.css";

export type SettingsModalProps = {
  display?: "overlay" | "window";
  onClose: () => void;
  onSignOut?: (() => void) | undefined;
};

/**
 * The settings screen over the window's session and updater. The NAS tab shows the panel that the
 * page hands in (the production line's, composed by the app).
 */
export function SettingsModal({ NasPanel, ...props }: SettingsModalProps & { NasPanel?: SettingsEnv["NasPanel"] }) {
  const { session, signOut } = useAuth();
  const { checking, checkNow } = useUpdater();
  const tuning = useUploadTuning();
  const env = useMemo<SettingsEnv>(
    () => ({ session, signOut: () => void signOut(), checking, checkNow, tuning, NasPanel }),
    [session, signOut, checking, checkNow, tuning, NasPanel],
  );
  return <SettingsScreen {...props} env={env} />;
}

const noStorage: Pick<Storage, "getItem" | "setItem" | "removeItem"> = {
  getItem: () => null,
  setItem: () => {},
  removeItem: () => {},
};

export function SettingsScreen({ display = "overlay", onClose, onSignOut, env }: SettingsModalProps & { env: SettingsEnv }) {
  const services = useServices();
  const { platform, theme, storage } = services;
  const desktop = platform.isDesktopApp;
  const tabs = useMemo(() => tabsFor(desktop), [desktop]);
  const [tab, setTab] = useState<TabId>("conta");
  const tenantId = env.session?.tenant.id ?? null;
  const { tuning } = env;

  const print = useMemo(
    () => createPrintFolder({ ...platform, ...createFileDialogs(platform), storage: storage.local ?? noStorage }),
    [platform, storage.local],
  );
  const [themePref, setThemePrefState] = useState(() => theme.getThemePref());
  const [printDir, setPrintDir] = useState("");
  const [concurrency, setConcurrency] = useState(() => tuning?.getUploadConcurrency() ?? 8);
  const [auto, setAuto] = useState(() => tuning?.isUploadAutoTuning() ?? true);
  const [original, setOriginal] = useState(() => tuning?.getOriginalSemProcessamento() ?? false);
  const [system, setSystem] = useState<SystemFigures | null>(null);
  const version = typeof platform.config.version === "string" ? platform.config.version : "";

  const autoRef = useRef(auto);
  autoRef.current = auto;
  useEffect(() => {
    let live = true;
    void print.getPrintDir().then((dir) => live && setPrintDir(dir));
    tuning
      ?.getSystemInfo()
      .then((info) => {
        if (!live) return;
        setSystem(info);
        const recommended = tuning.recommendConcurrency(info.ramGb);
        tuning.setRecommendedConcurrency(recommended);
        if (autoRef.current) setConcurrency(recommended);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [print, tuning]);

  const storageUsage = useStorageUsage(
    tenantId,
    useMemo(() => createVideoClients(services).api, [services]),
    services.api.apiRequest,
  );

  const [history, setHistory] = useState<HistoryEntry[]>([]);
  useEffect(() => {
    setHistory(tuning && tenantId !== null ? tuning.readUploadHistory(tenantId) : []);
  }, [tuning, tenantId, tab]);

  const signOut = onSignOut ?? env.signOut;
  const chooseTheme = (pref: typeof themePref) => {
    theme.setThemePref(pref);
    setThemePrefState(pref);
    void services.events.emitThemeChanged(pref);
  };

  const recommended = tuning?.recommendConcurrency(system?.ramGb) ?? 4;
  const panes: Record<TabId, () => ReactNode> = {
    conta: () => (
      <AccountPane session={env.session} dashboard={services.config.dashboard} usage={storageUsage} onSignOut={signOut} />
    ),
    aparencia: () => <AppearancePane pref={themePref} onChoose={chooseTheme} />,
    atividade: () => (
      <ActivityPane
        entries={history}
        onClear={() => {
          if (tuning && tenantId !== null) tuning.clearUploadHistory(tenantId);
          setHistory([]);
        }}
        report={() => ({
          generatedAt: new Date().toISOString(),
          appVersion: version || "unknown",
          tenantId,
          platform: navigator.platform,
          userAgent: navigator.userAgent,
          online: navigator.onLine,
          language: navigator.language,
          system,
          uploadConcurrency: concurrency,
          recentUploads: history.slice(0, 20),
        })}
      />
    ),
    diagnostico: () => <DiagnosticsTab />,
    upload: () =>
      tuning ? (
        <UploadPane
          tuning={tuning}
          system={system}
          recommended={recommended}
          concurrency={concurrency}
          auto={auto}
          original={original}
          onOriginal={(on) => {
            tuning.setOriginalSemProcessamento(on);
            setOriginal(on);
          }}
          onAuto={(on) => {
            tuning.setUploadAutoTuning(on);
            setAuto(on);
            // Off, uploads run with the stored manual count: store the count the slider shows, or
            // they would run with another one than the user sees.
            if (on) setConcurrency(recommended);
            else tuning.setManualConcurrency(concurrency);
          }}
          onConcurrency={(n) => {
            tuning.setManualConcurrency(n);
            setConcurrency(n);
          }}
        />
      ) : (
        <p className="muted">As opções de envio chegam em uma próxima versão.</p>
      ),
    velocidade: () => <SpeedTestPanel />,
    impressao: () => (
      <PrintPane
        dir={printDir}
        onChoose={() => void print.choosePrintDir().then((dir) => dir && setPrintDir(dir)).catch(() => {})}
        onRemove={() => void print.setPrintDir("").then(() => setPrintDir(""))}
      />
    ),
    nas: () => <NasPane tenantId={tenantId === null ? "anon" : String(tenantId)} Panel={env.NasPanel} />,
    sobre: () => (
      <AboutPane version={version} checking={env.checking} onCheck={() => void env.checkNow(false)} desktop={desktop} themePref={themePref} />
    ),
  };

  const body = (
    <div className={`settings settings--${display}`}>
      <nav className="settings__nav" aria-label={TEXTS.title}>
        <h1 className="settings__title">{TEXTS.title}</h1>
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            className={t.id === tab ? "settings__tab is-active" : "settings__tab"}
            aria-current={t.id === tab ? "page" : undefined}
            onClick={() => setTab(t.id)}
          >
            {tabIcon(t.id)}
            <span>{t.label}</span>
          </button>
        ))}
      </nav>
      <section className={tab === "velocidade" ? "settings__pane settings__pane--wide" : "settings__pane"} aria-label={tabs.find((t) => t.id === tab)?.label}>
        {panes[tab]()}
      </section>
    </div>
  );

  if (display === "window") return body;
  return (
    <div
      className="settings-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="settings-dialog" role="dialog" aria-modal="true" aria-label={TEXTS.title}>
        <button type="button" className="icon-btn settings-dialog__close" aria-label="Fechar" title="Fechar" onClick={onClose}>
          <CloseIcon size={18} />
        </button>
        {body}
      </div>
    </div>
  );
}

export default SettingsModal;
