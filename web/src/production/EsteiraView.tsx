// The production line ("Esteira de Edição"): one flow at a time, its working state saved per tenant
// at every change so an interrupted flow resumes after a restart.

import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { initials, absoluteMediaUrl } from "../lib/format";
import { useAuth } from "../shell/auth";
import { useServices } from "../shell/services";
import type { SectionScreenProps } from "../shell/frameDeps";
import { Icon } from "../ui";
import { ConfigStep } from "./estudio/ConfigStep";
import { EntregaStep } from "./estudio/EntregaStep";
import { FontesStep } from "./estudio/FontesStep";
import { RevisaoStep } from "./estudio/RevisaoStep";
import { SelecaoStep } from "./estudio/SelecaoStep";
import { allowLocalPhotos, localPhotoPaths } from "./convite/localPhotos";
import { conviteStepOf } from "./convite/steps";
import { DadosStep } from "./galeria/DadosStep";
import { FotosStep } from "./galeria/FotosStep";
import { EsteiraFlowContext, flowServices, renderPoolOf, type EsteiraFlow } from "./flow";
import { EsteiraNavContext, type EsteiraNav } from "./nav";
import { createPreviewPipeline, type PreviewPipeline } from "./previewPipeline";
import { loadFotoSource } from "./sources";
import { useSynoClient } from "./useSyno";
import {
  clearEsteiraState,
  defaultEsteiraState,
  esteiraSteps,
  firstStepOf,
  loadEsteiraPrefs,
  loadEsteiraState,
  reachableStepIndex,
  saveEsteiraState,
  tenantKeyOf,
  type EsteiraMode,
  type EsteiraState,
} from "./state";
import "./production.css";

const MODE_TITLES: Readonly<Record<EsteiraMode, string>> = {
  estudio: "Esteira do Estúdio",
  galeria: "Esteira de Galeria",
  convite: "Esteira de Convite",
  layouts: "Layouts de Convite",
};

const MODE_CARDS: ReadonlyArray<{ mode: EsteiraMode; text: string; from: string; to: string }> = [
  { mode: "estudio", text: "Parte de uma seleção do formando, casa com os originais (RAW/NAS), edita e publica na Entrega.", from: "Seleção", to: "Entrega" },
  { mode: "galeria", text: "Aponte uma pasta com todas as fotos, edita em massa, revisa e o sistema cria a galeria e sobe os arquivos.", from: "Pasta", to: "Galeria" },
  { mode: "convite", text: "Parte de uma turma, usa a foto que cada formando marcou como convite e monta o convite no layout da turma. Sai em pasta, PDF de impressão e/ou nuvem.", from: "Turma", to: "Convites" },
  { mode: "layouts", text: "O ateliê das artes. Crie e guarde os modelos de convite da empresa aqui, com calma e sem turma nenhuma na frente. Depois é só escolher o modelo na Esteira de Convite.", from: "Arte", to: "Biblioteca" },
];

const initialState = (local: Storage | undefined, tenant: string): EsteiraState =>
  loadEsteiraState(local, tenant) ?? defaultEsteiraState(loadEsteiraPrefs(local, tenant));

export default function EsteiraView({ initialSelecaoId }: SectionScreenProps) {
  const services = useServices();
  const local = services.storage.local;
  const syno = useSynoClient();
  const bound = useMemo(() => flowServices(services, syno), [services, syno]);
  const [openSelecaoId, setOpenSelecaoId] = useState<number | null>(null);
  const { session } = useAuth();
  const tenant = tenantKeyOf(session);
  const [loaded, setLoaded] = useState(() => ({ tenant, state: initialState(local, tenant) }));
  const [nav, setNav] = useState<EsteiraNav | null>(null);

  // Another tenant signed in: its own flow.
  if (loaded.tenant !== tenant) setLoaded({ tenant, state: initialState(local, tenant) });
  const state = loaded.tenant === tenant ? loaded.state : initialState(local, tenant);

  const update = useCallback(
    (change: (s: EsteiraState) => EsteiraState) => setLoaded((l) => ({ ...l, state: change(l.state) })),
    [],
  );

  useEffect(() => saveEsteiraState(local, loaded.tenant, loaded.state), [local, loaded]);

  // The invitation photos picked on this computer are read through the asset scheme, whose
  // allowance ended with the last run: the saved paths are allowed again as the flow loads.
  useEffect(() => {
    const { platform } = services;
    const paths = platform.isDesktopApp ? localPhotoPaths(loaded.state.convite?.itens ?? []) : [];
    if (paths.length > 0) void allowLocalPhotos(platform, (p) => platform.invoke("authorize_asset_paths", { paths: p }), paths);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per loaded flow: later picks are allowed as they are made
  }, [services, loaded.tenant]);

  // One preview pipeline per screen (and per new flow), on the page's rendering workers.
  const newPipeline = useCallback(
    () =>
      createPreviewPipeline({
        pool: renderPoolOf(services),
        loadSource: (photo) => loadFotoSource(bound.sourceDeps, photo),
        createObjectURL: (blob) => URL.createObjectURL(blob),
        revokeObjectURL: (url) => URL.revokeObjectURL(url),
      }),
    [services, bound],
  );
  const [pipeline, setPipeline] = useState<PreviewPipeline | null>(null);
  useEffect(() => {
    const created = newPipeline();
    setPipeline(created);
    return () => created.dispose();
  }, [newPipeline]);

  // The selections screen hands a selection over: the studio flow opens it at its first step.
  useEffect(() => {
    if (initialSelecaoId == null) return;
    if (loaded.state.selecaoId === initialSelecaoId) return;
    update((s) => ({ ...s, mode: "estudio", step: "selecao" }));
    setOpenSelecaoId(initialSelecaoId);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new hand-over counts
  }, [initialSelecaoId, update]);

  const restart = useCallback(() => {
    clearEsteiraState(local, tenant);
    setNav(null);
    setPipeline((old) => {
      old?.dispose();
      return newPipeline();
    });
    setLoaded({ tenant, state: defaultEsteiraState(loadEsteiraPrefs(local, tenant)) });
  }, [local, tenant, newPipeline]);

  const flow: EsteiraFlow | null = useMemo(
    () => (pipeline ? { state, update, tenant, pipeline, syno, ...bound, restart } : null),
    [state, update, tenant, pipeline, syno, bound, restart],
  );

  if (!state.mode) {
    return (
      <div className="esteira esteira--chooser">
        <h1 className="esteira-title">Esteira de Edição</h1>
        <h2 className="esteira-question">O que você quer editar?</h2>
        <p className="esteira-intro">
          Escolha o tipo de esteira. Nas duas primeiras as fotos são editadas em massa antes de subir; na de convite elas viram o convite impresso da turma.
        </p>
        <div className="esteira-modes">
          {MODE_CARDS.map(({ mode, text, from, to }) => (
            <button key={mode} type="button" className="esteira-mode panel panel--raised"
              onClick={() => update((s) => ({ ...s, mode, step: firstStepOf(mode) }))}>
              <strong>{MODE_TITLES[mode]}</strong>
              <span>{text}</span>
              <span className="esteira-mode-flow">{from} <span aria-hidden="true">→</span> {to}</span>
            </button>
          ))}
        </div>
      </div>
    );
  }

  const steps = esteiraSteps(state.mode);
  const currentIndex = Math.max(0, steps.findIndex((s) => s.key === state.step));
  const reach = reachableStepIndex(state);

  return (
    <EsteiraNavContext.Provider value={setNav}>
      <div className="esteira">
        <header className="esteira-head">
          <div className="esteira-head-main">
            <h1 className="esteira-title">{MODE_TITLES[state.mode]}</h1>
            <Summary state={state} />
          </div>
          <div className="esteira-head-actions">
            {nav?.back && (
              <button type="button" className="btn btn--ghost" disabled={nav.backDisabled} onClick={nav.back}>Voltar</button>
            )}
            {nav?.primary && (
              <button type="button" className="btn btn--primary" disabled={nav.primary.disabled} title={nav.primary.title}
                onClick={nav.primary.onClick}>{nav.primary.label}</button>
            )}
            {state.mode === "layouts" ? (
              <button type="button" className="btn btn--ghost" title="Voltar para a escolha de esteira" onClick={restart}>Sair</button>
            ) : (
              <button type="button" className="btn btn--ghost" title="Descartar esta esteira e começar outra" onClick={restart}>Nova esteira</button>
            )}
          </div>
        </header>
        {state.mode !== "layouts" && (
          <ol className="esteira-steps">
            {steps.map((step, i) => (
              <li key={step.key}>
                <button type="button" disabled={i > reach}
                  className={i === currentIndex ? "esteira-step is-active" : i < currentIndex ? "esteira-step is-done" : "esteira-step"}
                  aria-current={i === currentIndex ? "step" : undefined}
                  onClick={() => update((s) => ({ ...s, step: step.key }))}>
                  <span className="esteira-step-n">{i + 1}</span>
                  {step.label}
                </button>
              </li>
            ))}
          </ol>
        )}
        <div className="esteira-body">
          {flow && (
            <EsteiraFlowContext.Provider value={flow}>
              {stepOf(state, openSelecaoId, () => setOpenSelecaoId(null)) ?? (
                <div className="section-placeholder" role="note">
                  <span className="section-placeholder__icon"><Icon name="Cards" size={34} /></span>
                  <h2 className="section-placeholder__title">{steps[currentIndex]?.label}</h2>
                  <p className="section-placeholder__text">Esta etapa chega em uma próxima versão.</p>
                </div>
              )}
            </EsteiraFlowContext.Provider>
          )}
        </div>
      </div>
    </EsteiraNavContext.Provider>
  );
}

/** The screen of the current step, or null where the step is not in this version yet. */
function stepOf(state: EsteiraState, openSelecaoId: number | null, onOpened: () => void): ReactNode {
  if (state.mode === "convite" || state.mode === "layouts") return conviteStepOf(state);
  if (state.mode === "galeria") {
    switch (state.step) {
      case "fotos":
        return <FotosStep />;
      case "config":
        return <ConfigStep back="fotos" next="revisao" />;
      case "revisao":
        return <RevisaoStep back="config" next="dados" />;
      case "dados":
        return <DadosStep />;
      default:
        return null;
    }
  }
  if (state.mode !== "estudio") return null;
  switch (state.step) {
    case "selecao":
      return <SelecaoStep openSelecaoId={openSelecaoId} onOpened={onOpened} />;
    case "fontes":
      return <FontesStep />;
    case "config":
      return <ConfigStep back="fontes" next="revisao" />;
    case "revisao":
      return <RevisaoStep back="config" next="entrega" />;
    case "entrega":
      return <EntregaStep />;
    default:
      return null;
  }
}

function Summary({ state }: { state: EsteiraState }) {
  const { windows, config } = useServices();
  if (state.mode === "estudio" && state.selecaoId != null) {
    const r = state.selecaoResumo ?? {};
    const avatar = absoluteMediaUrl(r.avatarUrl, config.dashboard);
    const name = r.formandoNome || "Formando";
    const line = [r.turmaNome, r.servicoNome].filter(Boolean).join(" · ") || "Seleção";
    return (
      <div className="esteira-summary">
        {avatar ? (
          <button type="button" className="esteira-avatar" onClick={() => void windows.openPhotoPreview({ url: avatar, nome: name })}>
            <img src={avatar} alt="" />
          </button>
        ) : (
          <span className="esteira-avatar">{initials(name)}</span>
        )}
        <span><strong>{name}</strong> {line} · {r.totalSelecionadas ?? 0} foto(s)</span>
      </div>
    );
  }
  if (state.mode === "galeria" && state.fotos.length > 0) {
    return (
      <div className="esteira-summary">
        <span><strong>{state.galeriaDraft.nome || "Nova galeria"}</strong> {state.pastas.length} pasta(s) · {state.fotos.length} foto(s)</span>
      </div>
    );
  }
  if (state.mode === "convite" && state.convite.itens.length > 0) {
    const included = state.convite.itens.filter((i) => i.incluir !== false).length;
    return (
      <div className="esteira-summary">
        <span><strong>{state.convite.turmaNome || "Turma"}</strong> {state.convite.turmaCodigo || "convites"} · {included} convite(s)</span>
      </div>
    );
  }
  return null;
}
