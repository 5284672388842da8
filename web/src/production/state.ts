// The production line's working state and preferences, kept per tenant in local storage so that an
// interrupted flow resumes after a restart and two tenants on one machine never see each other's.

import { DEFAULT_ADJUSTMENTS, normalizeAdjustments, type Adjustments } from "../imaging";
import { esteiraPrefsKey, esteiraStateKey } from "../lib/storageKeys";

export type EsteiraMode = "estudio" | "galeria" | "convite" | "layouts";
export type EsteiraStep = { key: string; label: string };

const STEPS: Readonly<Record<EsteiraMode, readonly EsteiraStep[]>> = {
  estudio: [
    { key: "selecao", label: "Seleção" },
    { key: "fontes", label: "Originais" },
    { key: "config", label: "Edição" },
    { key: "revisao", label: "Revisão" },
    { key: "entrega", label: "Entrega" },
  ],
  galeria: [
    { key: "fotos", label: "Fotos" },
    { key: "config", label: "Edição" },
    { key: "revisao", label: "Revisão" },
    { key: "dados", label: "Galeria" },
  ],
  convite: [
    { key: "turma", label: "Turma" },
    { key: "formandos", label: "Formandos" },
    { key: "layout", label: "Layout" },
    { key: "provas", label: "Provas" },
    { key: "saida", label: "Saída" },
  ],
  layouts: [{ key: "biblioteca", label: "Layouts" }],
};

const MODES: readonly EsteiraMode[] = ["estudio", "galeria", "convite", "layouts"];
const isMode = (value: unknown): value is EsteiraMode => MODES.includes(value as EsteiraMode);

/** The steps of a mode, in order; any other value gets the studio's. */
export function esteiraSteps(mode: unknown): readonly EsteiraStep[] {
  return STEPS[isMode(mode) ? mode : "estudio"];
}

/** The first step of a chosen mode. */
export const firstStepOf = (mode: EsteiraMode): string => STEPS[mode][0]!.key;

export type FonteTipo = "raw-local" | "jpeg-local" | "s3" | "nao-encontrada";

export type EsteiraFoto = {
  selecaoFotoId: number;
  nomeArquivo: string;
  urlThumbnail: string | null;
  urlOriginal: string | null;
  fonte: {
    tipo: FonteTipo;
    localPath?: string;
    syno?: { path: string; isRaw: boolean };
    candidatos?: string[];
  };
  adj: Adjustments | null;
  decisao: "editar" | "original" | "excluir";
};

export type SelecaoResumo = {
  formandoNome?: string | null;
  servicoNome?: string | null;
  turmaNome?: string | null;
  avatarUrl?: string | null;
  totalSelecionadas?: number;
};

export type GaleriaDraft = {
  nome: string;
  descricao: string;
  tipo: string;
  categoria: string;
  turmaId: number | null;
  facialAtivo: boolean;
  isPublica: boolean;
  restricaoAtiva: boolean;
  planos: unknown[];
};

export type ConviteState = {
  codigoTurmaId: number | null;
  turmaNome: string | null;
  turmaCodigo: string | null;
  layoutId: string | number | null;
  itens: Array<{ incluir?: boolean; [key: string]: unknown }>;
};

/**
 * What this flow has sent into its target (`alvo`, "kind:id"): the photos whose upload the queue
 * finished, and the prefix (`lote`) of the idempotency keys of its uploads. The queue forgets its
 * finished rows when the program starts again; this record does not.
 */
export type EnvioRecord = { alvo: string; lote: string; enviadas: number[] };

export type EsteiraState = {
  version: 1;
  mode: EsteiraMode | null;
  step: string;
  selecaoId: number | null;
  selecaoResumo: SelecaoResumo | null;
  pastas: string[];
  presetId: string | number;
  baseAdj: Adjustments;
  exportQuality: number;
  notificar: boolean;
  fotos: EsteiraFoto[];
  entregaId: number | null;
  galeriaDraft: GaleriaDraft;
  galeriaId: number | null;
  convite: ConviteState;
  envio: EnvioRecord | null;
};

export type SynologyConfig = {
  host: string;
  port: number;
  https: boolean;
  account: string;
  password: string;
  folders: string[];
  allowInvalidCert: boolean;
};

export type EsteiraPrefs = {
  presetId?: string | number;
  baseAdj?: Adjustments;
  exportQuality?: number;
  notificar?: boolean;
  ultimasPastas?: string[];
  synology?: SynologyConfig;
};

export const defaultGaleriaDraft = (): GaleriaDraft => ({
  nome: "",
  descricao: "",
  tipo: "photoshoot",
  categoria: "fotos",
  turmaId: null,
  facialAtivo: true,
  isPublica: true,
  restricaoAtiva: false,
  planos: [],
});

export const defaultConvite = (): ConviteState => ({
  codigoTurmaId: null,
  turmaNome: null,
  turmaCodigo: null,
  layoutId: null,
  itens: [],
});

/** A fresh flow: the defaults, with the last choices of the preferences where they hold some. */
export function defaultEsteiraState(prefs: EsteiraPrefs = {}): EsteiraState {
  return {
    version: 1,
    mode: null,
    step: "selecao",
    selecaoId: null,
    selecaoResumo: null,
    pastas: Array.isArray(prefs.ultimasPastas) ? [...prefs.ultimasPastas] : [],
    presetId: prefs.presetId ?? "builtin.niveis",
    baseAdj: normalizeAdjustments(prefs.baseAdj ?? DEFAULT_ADJUSTMENTS),
    exportQuality: prefs.exportQuality ? prefs.exportQuality : 0.95,
    notificar: prefs.notificar ?? true,
    fotos: [],
    entregaId: null,
    galeriaDraft: defaultGaleriaDraft(),
    galeriaId: null,
    convite: defaultConvite(),
    envio: null,
  };
}

/** The tenant part of the keys: the session's tenant id, or "anon" without a session. */
export const tenantKeyOf = (session: { tenant?: { id?: unknown } } | null | undefined): string => {
  const id = session?.tenant?.id;
  return id === undefined || id === null || id === "" ? "anon" : String(id);
};

const readJson = (storage: Storage | undefined, key: string): unknown => {
  try {
    const text = storage?.getItem(key);
    return text ? (JSON.parse(text) as unknown) : null;
  } catch {
    return null;
  }
};

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isEnvio = (value: unknown): value is EnvioRecord =>
  isRecord(value) && typeof value.alvo === "string" && typeof value.lote === "string" && Array.isArray(value.enviadas) &&
  value.enviadas.every((id) => typeof id === "number");

/** The saved flow, or null when none is saved, it cannot be read, or it is of another version. */
export function loadEsteiraState(storage: Storage | undefined, tenantId: string): EsteiraState | null {
  const saved = readJson(storage, esteiraStateKey(tenantId));
  if (!isRecord(saved) || saved.version !== 1) return null;
  const state = saved as Partial<EsteiraState> & Record<string, unknown>;
  const fotos = Array.isArray(state.fotos) ? state.fotos : [];
  return {
    ...defaultEsteiraState(),
    ...state,
    version: 1,
    // Saves from before the modes existed were studio flows when they held a selection.
    mode: "mode" in state && (state.mode === null || isMode(state.mode)) ? state.mode : state.selecaoId != null ? "estudio" : null,
    baseAdj: normalizeAdjustments(state.baseAdj),
    fotos: fotos.map((foto) => ({ ...foto, adj: foto.adj ? normalizeAdjustments(foto.adj) : null })),
    galeriaDraft: isRecord(state.galeriaDraft) ? (state.galeriaDraft as GaleriaDraft) : defaultGaleriaDraft(),
    convite: isRecord(state.convite) ? (state.convite as ConviteState) : defaultConvite(),
    galeriaId: state.galeriaId ?? null,
    envio: isEnvio(state.envio) ? state.envio : null,
  };
}

// Writes that fail (a full quota, storage switched off) are dropped: the flow goes on in memory.
const attempt = (fn: () => void): void => {
  try {
    fn();
  } catch {
    /* ignored on purpose */
  }
};

export function saveEsteiraState(storage: Storage | undefined, tenantId: string, state: EsteiraState): void {
  attempt(() => storage?.setItem(esteiraStateKey(tenantId), JSON.stringify(state)));
}

export function clearEsteiraState(storage: Storage | undefined, tenantId: string): void {
  attempt(() => storage?.removeItem(esteiraStateKey(tenantId)));
}

export function loadEsteiraPrefs(storage: Storage | undefined, tenantId: string): EsteiraPrefs {
  const saved = readJson(storage, esteiraPrefsKey(tenantId));
  return isRecord(saved) ? (saved as EsteiraPrefs) : {};
}

/** Writes the whole object; the NAS password is never written (it lives in the secure store). */
export function saveEsteiraPrefs(storage: Storage | undefined, tenantId: string, prefs: EsteiraPrefs): void {
  const safe = prefs.synology ? { ...prefs, synology: { ...prefs.synology, password: "" } } : prefs;
  attempt(() => storage?.setItem(esteiraPrefsKey(tenantId), JSON.stringify(safe)));
}

/** Several writers share the preferences: each reads them, changes its own keys and writes back. */
export function updateEsteiraPrefs(storage: Storage | undefined, tenantId: string, change: (prefs: EsteiraPrefs) => EsteiraPrefs): void {
  saveEsteiraPrefs(storage, tenantId, change(loadEsteiraPrefs(storage, tenantId)));
}

/**
 * How far the step bar lets the user go (index of the last enabled step): nothing beyond the first
 * until the flow has its photos or rows, then the current step or the second, whichever is further.
 */
export function reachableStepIndex(state: Pick<EsteiraState, "mode" | "step" | "fotos" | "selecaoId" | "convite">): number {
  const steps = esteiraSteps(state.mode);
  const current = Math.max(0, steps.findIndex((s) => s.key === state.step));
  switch (state.mode) {
    case "layouts":
      return 0;
    case "convite":
      return state.convite.itens.length > 0 ? Math.max(current, 1) : 0;
    case "galeria":
      return state.fotos.length > 0 ? Math.max(current, 1) : 0;
    default:
      return state.selecaoId != null && state.fotos.length > 0 ? Math.max(current, 1) : 0;
  }
}
