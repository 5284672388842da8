// Every key this page keeps in local or session storage. A feature that stores something adds its
// key here, so two features can never pick one key for different things.

/** local: "light", "dark" or "system". */
export const THEME_KEY = "vamoli_uploader_theme";
/** local: the native relay of REST calls is used only when this is exactly "on". */
export const RELAY_SWITCH_KEY = "uploader.http.nativo";
/** local: the diagnostics log, JSON, newest first. */
export const DIAGNOSTICS_KEY = "uploader.diagnostico.v1";
/** local: the e-mail of the last sign-in. */
export const LAST_EMAIL_KEY = "uploader.lastEmail";
/** session: the session when "Manter conectado" is off; local: the legacy copy, read once and removed. */
export const SESSION_KEY = "vamoli_uploader_session";
/** local: the printer folder of the image tools. */
export const PRINT_DIR_KEY = "vamoli_uploader_print_dir";
/** local: the upload setting that sends originals without processing. */
export const ORIGINAL_SEM_PROCESSAMENTO_KEY = "vamoli_uploader_original_sem_processamento";
/** local: an appointment handed to its detail window; removed once that window has read it. */
export const agendaDetalheKey = (id: number | string) => `agenda-detalhe-${id}`;
/**
 * session: a secret (see shell/auth/secrets.ts) in a plain browser, which has no secure store;
 * the desktop application keeps secrets only in the Secret Service.
 */
export const secretFallbackKey = (key: string) => `vamoli_uploader_secret.${key}`;
/** local: the production line's working state of one tenant (JSON, version 1). */
export const esteiraStateKey = (tenantId: string) => `vamoli_uploader_esteira_v1:${tenantId}`;
/** local: the production line's last choices and NAS settings of one tenant (never the password). */
export const esteiraPrefsKey = (tenantId: string) => `vamoli_uploader_esteira_prefs_v1:${tenantId}`;
/** secure store: the NAS password of one tenant. */
export const synologyPasswordSecret = (tenantId: string) => `synology.password.${tenantId}`;
/** local: "false" turns the automatic upload worker count off. */
export const UPLOAD_AUTO_KEY = "vamoli_uploader_upload_auto";
/** local: the upload worker count that the settings window recommended. */
export const UPLOAD_RECOMMENDED_KEY = "vamoli_uploader_upload_recommended";
/** local: the upload worker count chosen by hand. */
export const UPLOAD_CONCURRENCY_KEY = "vamoli_uploader_upload_concurrency";
/** local: a tenant's upload history, JSON, newest first. */
export const uploadHistoryKey = (tenantId: number | string) => `vamoli_uploader_history_${tenantId}`;

// The image tools.
/** local: JSON array of the photo editor's collapsed panel keys. */
export const EDITOR_COLLAPSED_KEY = "vamoli_uploader_editor_collapsed_v2";
/** local: the editor section's collections, photos, edits and layout, JSON. */
export const EDITOR_STATE_KEY = "vamoli_uploader_editor_state_v1";

// Invitations.
/** local: a tenant's invitation layouts {version, layouts, pendentes}; art images live in IndexedDB. */
export const conviteLayoutsKey = (tenantId: string) => `vamoli_uploader_convite_layouts_v1:${tenantId}`;
/** local: a tenant's invitation preferences (last class, output folder, format, PDF settings). */
export const convitePrefsKey = (tenantId: string) => `vamoli_uploader_convite_prefs_v1:${tenantId}`;
