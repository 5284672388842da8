import { lazy, Suspense, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { absoluteMediaUrl } from "../../lib/format";
import { CenterSpinner } from "../../ui";
import { useFrameDeps } from "../../shell/frameDeps";
import { SECTION_SCREENS } from "./screens";
import { INITIAL_SECTION, navEntries, sectionOf, type SectionKey } from "./sections";
import { TopBarView } from "./TopBarView";
import { UploadBarsSlot, UploadIndicatorSlot } from "./uploadSlots";
import { useVideoModule } from "./useVideoModule";
import { WindowControls } from "../../shell/WindowControls";
import { NasSettings } from "../NasSettings";

// Outside the desktop application the settings open over the main window, loaded on first use.
const SettingsModal = lazy(() => import("../../settings").then((m) => ({ default: m.SettingsModal })));

function useTier(): number {
  const { tiers } = useFrameDeps();
  return useSyncExternalStore(tiers.subscribeTierState, () => tiers.getTierState().tier);
}

function TopBar({ section, onSection, hasVideo }: { section: SectionKey; onSection: (s: SectionKey) => void; hasVideo: boolean }) {
  const deps = useFrameDeps();
  const tier = useTier();
  const [settingsOverlay, setSettingsOverlay] = useState(false);
  const openSettings = () => {
    deps.openSettingsWindow().then(
      (opened) => opened || setSettingsOverlay(true),
      () => setSettingsOverlay(true),
    );
  };
  return (
    <>
      <TopBarView
        section={section}
        onSection={onSection}
        entries={navEntries(hasVideo)}
        tenantName={deps.tenantName}
        tier={tier}
        checking={deps.checking}
        onCheckUpdate={() => deps.checkNow(false)}
        uploads={<UploadIndicatorSlot />}
        user={deps.user}
        avatarUrl={absoluteMediaUrl(deps.user?.avatar_url, deps.dashboardBase)}
        onSettings={openSettings}
        onSignOut={deps.signOut}
        windowControls={<WindowControls maximize className="win-ctrl--topbar" />}
      />
      {settingsOverlay && (
        <Suspense fallback={null}>
          <SettingsModal onClose={() => setSettingsOverlay(false)} NasPanel={NasSettings} />
        </Suspense>
      )}
    </>
  );
}

function SectionFrame({ section, children }: { section: SectionKey; children: ReactNode }) {
  if (!sectionOf(section).fullWidth) return <>{children}</>;
  return (
    <div className="workspace workspace--full">
      <main className={`content content--${section}`}>{children}</main>
    </div>
  );
}

/** The main window once signed in: the top bar, the current section's screen and the upload bars. */
export function AppFrame() {
  const deps = useFrameDeps();
  const hasVideo = useVideoModule(deps.getTenantModules);
  const [current, setCurrent] = useState<SectionKey>(INITIAL_SECTION);
  const [esteiraSelecaoId, setEsteiraSelecaoId] = useState<number | null>(null);
  const section: SectionKey = current === "graduellatv" && !hasVideo ? "galerias" : current;
  useEffect(() => {
    if (section !== current) setCurrent(section);
  }, [section, current]);

  const Screen = SECTION_SCREENS[section];
  const screenProps =
    section === "selecoes"
      ? {
          onAbrirEsteira: (selecaoId: number) => {
            setEsteiraSelecaoId(selecaoId);
            setCurrent("esteira");
          },
        }
      : section === "esteira"
        ? { initialSelecaoId: esteiraSelecaoId }
        : {};

  return (
    <div className="app-shell">
      <TopBar section={section} onSection={setCurrent} hasVideo={hasVideo} />
      <SectionFrame section={section}>
        <Suspense fallback={<CenterSpinner />}>
          <Screen key={section} {...screenProps} />
        </Suspense>
      </SectionFrame>
      <UploadBarsSlot />
    </div>
  );
}
