import type { ReactNode } from "react";
import { DragRegion, Icon } from "../../ui";
import logoUrl from "../../ui/logo.svg";
import type { NavEntry, SectionKey } from "./sections";
import { TierBadge } from "./TierBadge";
import { UserMenu, type UserMenuProps } from "./UserMenu";

export type TopBarViewProps = UserMenuProps & {
  section: SectionKey;
  onSection: (key: SectionKey) => void;
  entries: readonly NavEntry[];
  tenantName?: string | undefined;
  tier: number;
  checking: boolean;
  onCheckUpdate: () => void;
  /** The upload indicator. */
  uploads?: ReactNode;
  /** The window buttons. */
  windowControls: ReactNode;
};

// The bar is the main window's title bar: the whole of it moves the window, its controls excepted.
export function TopBarView(props: TopBarViewProps) {
  const { section, onSection, entries, tenantName, tier, checking, onCheckUpdate, uploads, windowControls } = props;
  return (
    <DragRegion className="topbar">
      <div className="topbar__brand">
        <img className="topbar__logo" src={logoUrl} alt="Vamoli Uploader" draggable={false} />
        <div className="topbar__brand-text">
          <span className="topbar__name">Vamoli Uploader</span>
          {tenantName && <span className="topbar__tenant">{tenantName}</span>}
        </div>
      </div>
      <nav className="topbar__nav">
        {entries.map((entry, i) =>
          entry === "separator" ? (
            <span key={`sep-${i}`} className="topbar__sep" aria-hidden="true" />
          ) : (
            <button
              key={entry.key}
              type="button"
              className={entry.key === section ? "nav-btn is-active" : "nav-btn"}
              title={entry.label}
              aria-label={entry.label}
              aria-current={entry.key === section ? "page" : undefined}
              onClick={() => onSection(entry.key)}
            >
              <Icon name={entry.icon} size={18} />
            </button>
          ),
        )}
      </nav>
      <div className="topbar__right">
        <TierBadge tier={tier} />
        <button
          type="button"
          className={checking ? "icon-btn topbar__update is-checking" : "icon-btn topbar__update"}
          title={checking ? "Verificando atualizações…" : "Verificar atualizações"}
          aria-label={checking ? "Verificando atualizações…" : "Verificar atualizações"}
          aria-busy={checking}
          disabled={checking}
          onClick={onCheckUpdate}
        >
          <Icon name="Refresh-1" size={18} />
        </button>
        {/* The indicator comes and goes in a place of its own, so the section buttons never move. */}
        <div className="topbar__uploads">{uploads}</div>
        <UserMenu user={props.user} avatarUrl={props.avatarUrl} onSettings={props.onSettings} onSignOut={props.onSignOut} />
        {windowControls}
      </div>
    </DragRegion>
  );
}
