// The account pane: who is signed in, the company's storage use and the sign-out.

import type { ApiRequestOptions } from "../shell";
import { absoluteMediaUrl, initials } from "../lib/format";
import { useLoad } from "../lib/useLoad";
import { Img, Spinner } from "../ui";
import { getStorageUsage } from "./api";
import { displayName } from "../shell/user";
import type { SettingsSession } from "./env";
import { countText, sizeText, STORAGE_CARDS, type StorageUsage } from "./logic";
import { TEXTS } from "./texts";
import { SettingsIcon } from "./icons";

const T = TEXTS.conta;

export type UsageState = { data: StorageUsage | null; loading: boolean; error: boolean; reload(): void };

/** Loads the storage use whenever the tenant is known or changes; keeps shown data on failure. */
export function useStorageUsage(
  tenantId: string | number | null,
  video: { getStreamingUsage(signal?: AbortSignal): Promise<unknown> },
  apiRequest: <T = unknown>(path: string, options?: ApiRequestOptions) => Promise<T>,
): UsageState {
  const usage = useLoad(
    (signal) => getStorageUsage(apiRequest, (s) => video.getStreamingUsage(s), signal),
    [tenantId, apiRequest, video],
    { enabled: tenantId !== null },
  );
  // A new attempt clears the failure shown.
  return { data: usage.data ?? null, loading: usage.loading, error: usage.error !== null && !usage.loading, reload: usage.reload };
}

const present = (t: string | null | undefined): t is string => typeof t === "string" && t.trim() !== "";

export function AccountPane({
  session,
  dashboard,
  usage,
  onSignOut,
}: {
  session: SettingsSession | null;
  dashboard: string;
  usage: UsageState;
  onSignOut: () => void;
}) {
  const user = session?.user;
  const name = displayName(user);
  const tenantName = session?.tenant.name ?? "";
  const avatar = absoluteMediaUrl(user?.avatar_url, dashboard);
  const { data, loading, error } = usage;
  return (
    <div className="settings-account">
      <header className="settings-account__head">
        <span className="settings-avatar">
          {avatar ? <Img src={avatar} alt={name} fallback={initials(name)} /> : <span>{initials(name)}</span>}
        </span>
        <div className="settings-account__who">
          <strong>{name}</strong>
          <span className="muted">{present(user?.email) ? user.email : `@${user?.username ?? ""}`}</span>
        </div>
        {present(tenantName) && <span className="settings-badge">{tenantName}</span>}
      </header>

      <dl className="settings-rows panel">
        <div>
          <dt>{T.usuario}</dt>
          <dd>{user?.username ?? ""}</dd>
        </div>
        <div>
          <dt>{T.empresa}</dt>
          <dd>{tenantName}</dd>
        </div>
      </dl>

      <section className="settings-card panel">
        <div className="settings-card__head">
          <div>
            <h3>{T.espaco}</h3>
            <p className="muted">{T.espacoIntro}</p>
          </div>
          <button type="button" className="icon-btn" title={T.atualizar} aria-label={T.atualizar} disabled={loading} onClick={usage.reload}>
            <SettingsIcon name="refresh" />
          </button>
        </div>
        {loading && !data ? (
          <p className="settings-storage__status">
            <Spinner /> {T.calculando}
          </p>
        ) : error && !data ? (
          <div className="settings-storage__status">
            <p>{T.falha}</p>
            <button type="button" className="btn btn--ghost" onClick={usage.reload}>
              {T.tentar}
            </button>
          </div>
        ) : data ? (
          <>
            <p className="settings-storage__total">
              <span className="muted">{T.total}</span> <strong>{sizeText(data.usedBytes)}</strong>
            </p>
            <div className="settings-storage__cards">
              {STORAGE_CARDS.map(({ key, label, unit }) => {
                const c = data.categories[key];
                return c.available ? (
                  <div key={key} className="settings-storage__card">
                    <span className="settings-storage__label">{label}</span>
                    <strong>{sizeText(c.usedBytes)}</strong>
                    <span className="muted">{countText(c.items, unit)}</span>
                  </div>
                ) : (
                  <div key={key} className="settings-storage__card is-unavailable" title={T.indisponivelTip}>
                    <span className="settings-storage__label">{label}</span>
                    <strong>{T.indisponivel}</strong>
                    <span className="muted">{T.foraTotal}</span>
                  </div>
                );
              })}
            </div>
          </>
        ) : null}
      </section>

      <section className="settings-card panel settings-card--row">
        <div>
          <h3>{T.sairTitulo}</h3>
          <p className="muted">{T.sairIntro}</p>
        </div>
        <button type="button" className="btn btn--danger" onClick={onSignOut}>
          {T.sair}
        </button>
      </section>
    </div>
  );
}
