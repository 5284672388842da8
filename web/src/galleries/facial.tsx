// The facial-recognition panels of a gallery: how far the face engine has read its photos (with
// the queue, failed readings and photos without a face), and the separation of the photos by
// graduate with manual links for photos where no face was found.

import { useCallback, useEffect, useRef, useState } from "react";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { Icon, Img, Modal, Spinner, useToast } from "../ui";
import { formatDate, initials } from "../lib/format";
import { FormandoFotosModal } from "./FormandoFotosModal";
import { errorText, useGalleryApi } from "./hooks";
import { coverageStatus, formandoStatus, isBusyStatus, plural, separacaoStatus, type Tone } from "./logic";
import type {
  FacialStatistics,
  FormandoResumo,
  FormandosProgresso,
  FormandoTurma,
  Foto,
  FotoSemFacial,
  PreSelecaoResumo,
  PreSelecaoValidacao,
  SeparacaoStatus,
} from "./types";

const SEM_FACIAL_PAGE = 50;
export const CHECK_GAP_MS = 150;
const SILENT_RELOAD_MS = 60_000;
export const SEPARACAO_POLL_MS = 4_000;

const settled = <T,>(r: PromiseSettledResult<T>): T | undefined => (r.status === "fulfilled" ? r.value : undefined);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function Pill({ tone, children }: { tone: Tone; children: string }) {
  return <span className={`gal-status gal-status--${tone}`}>{children}</span>;
}

type Check = {
  rodando: boolean; total: number; idx: number; comRosto: number; semRosto: number; erros: number; arquivo: string;
  interrompida: boolean; concluida: boolean;
};

export function FacialRecognitionCard({ galeriaId, integrated = false }: { galeriaId: number; integrated?: boolean }) {
  const api = useGalleryApi();
  const { notify } = useToast();
  const [loading, setLoading] = useState(true);
  const [stats, setStats] = useState<FacialStatistics | null>(null);
  const [facesTotal, setFacesTotal] = useState<number | null>(null);
  const [failures, setFailures] = useState({ pendente: 0, desistiu: 0 });
  const [queued, setQueued] = useState(0);
  const [semFacial, setSemFacial] = useState<FotoSemFacial[]>([]);
  const [page, setPage] = useState(1);
  const [busy, setBusy] = useState(false);
  const [enqueueing, setEnqueueing] = useState(false);
  const [check, setCheck] = useState<Check | null>(null);
  const stop = useRef(false);
  const running = useRef(false);
  const alive = useRef(true);

  const load = useCallback(async (full = true) => {
    const [s, f, fail, q] = await Promise.allSettled([
      api.getFacialStatistics(galeriaId), api.getFacesStatus(galeriaId), api.listFaceIndexFailures(galeriaId), api.getFacialQueueStatus(galeriaId),
    ]);
    if (!alive.current) return;
    const st = settled(s);
    setStats(st?.statistics ?? null);
    setFacesTotal(settled(f) ?? null);
    const totals = settled(fail);
    setFailures({ pendente: totals?.pendente ?? 0, desistiu: totals?.desistiu ?? 0 });
    const fila = settled(q);
    setQueued((fila?.pendente ?? 0) + (fila?.processando ?? 0));
    if (full) {
      setSemFacial(st?.photosSemFacial ?? []);
      setPage(1);
    }
    setLoading(false);
  }, [api, galeriaId]);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
      stop.current = true;
    };
  }, [load]);

  const retryFailures = async () => {
    setBusy(true);
    try {
      const r = await api.retryAllFaceIndexFailures(galeriaId, failures.desistiu > 0);
      const text = `${r.relidas} foto(s) relida(s)${r.restantes > 0 ? ` · ${r.restantes} continuam com falha` : ""}`;
      notify(text, r.restantes > 0 ? "error" : "success");
      await load();
    } catch (e) {
      notify(errorText(e, "Erro na varredura de releitura"), "error");
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const verify = async () => {
    if (running.current || enqueueing) return;
    if (semFacial.length === 0) {
      notify("Não há fotos sem reconhecimento facial nesta galeria", "info");
      return;
    }
    setEnqueueing(true);
    let answer;
    try {
      answer = await api.enqueueFacialQueue(galeriaId, semFacial.map((f) => f.fotoId));
    } catch (e) {
      notify(errorText(e, "Erro ao enfileirar as fotos"), "error");
      return;
    } finally {
      setEnqueueing(false);
    }
    if (answer.queueSupported) {
      if ((answer.enfileiradas ?? 0) > 0) {
        notify(`${answer.enfileiradas} foto(s) na fila de leitura facial · a leitura acontece em segundo plano, você pode fechar esta tela`, "success");
      } else notify(answer.message || "Nenhuma foto elegível para a fila de leitura facial", "info");
      await load();
      return;
    }
    await checkOneByOne([...semFacial]);
  };

  const checkOneByOne = async (list: FotoSemFacial[]) => {
    running.current = true;
    stop.current = false;
    const started = Date.now();
    const state: Check = { rodando: true, total: list.length, idx: 0, comRosto: 0, semRosto: 0, erros: 0, arquivo: "", interrompida: false, concluida: false };
    setCheck({ ...state });
    const reload = setInterval(() => void load(false), SILENT_RELOAD_MS);
    try {
      for (const foto of list) {
        if (stop.current) {
          state.interrompida = true;
          break;
        }
        state.arquivo = foto.nomeArquivo || `Foto ${foto.fotoId}`;
        setCheck({ ...state });
        try {
          const r = await api.indexFaces(foto.fotoId, true);
          if (r.success === false) state.erros++;
          else if ((r.facesIndexed ?? r.faces?.length ?? 0) > 0) {
            state.comRosto++;
            setSemFacial((l) => l.filter((x) => x.fotoId !== foto.fotoId));
          } else state.semRosto++;
        } catch (e) {
          console.error("[FilaSemFacial] Erro na foto", foto.fotoId, e);
          state.erros++;
        }
        state.idx++;
        if (!alive.current) return;
        setCheck({ ...state });
        await sleep(CHECK_GAP_MS);
      }
    } finally {
      clearInterval(reload);
      running.current = false;
    }
    if (!alive.current) return;
    if (stop.current && state.idx < state.total) state.interrompida = true;
    state.rodando = false;
    state.concluida = true;
    setCheck({ ...state });
    const s = Math.floor((Date.now() - started) / 1000);
    notify(`${state.idx} de ${state.total} foto(s) verificada(s) em ${s}s · ${state.comRosto} com rosto, ${state.semRosto} sem rosto, ${state.erros} erro(s)`,
      state.erros > 0 ? "error" : "success");
    await load(false);
  };

  const cov = coverageStatus(stats?.coverage);
  const total = stats?.totalFotos ?? facesTotal ?? 0;
  const failed = failures.pendente + failures.desistiu;
  const pages = Math.max(1, Math.ceil(semFacial.length / SEM_FACIAL_PAGE));
  const current = Math.min(page, pages);
  const checking = check?.rodando === true;

  return (
    <section className={integrated ? "gal-panel gal-panel--integrated" : "gal-panel"} aria-label="Reconhecimento facial">
      <div className="gal-panel__head">
        <Icon name="Face ID succes-2" size={18} />
        <h3>Reconhecimento facial</h3>
        {!loading && <Pill tone={cov.tone}>{cov.label}</Pill>}
        {(busy || enqueueing || checking) && <Spinner size={14} />}
        <button type="button" className="btn btn--ghost gal-panel__refresh" disabled={busy} onClick={() => void load()}>
          <Icon name="Refresh-1" size={14} /> Atualizar
        </button>
      </div>
      <div className="gal-figures">
        {loading ? Array.from({ length: 4 }, (_, i) => <div key={i} className="gal-figure gal-figure--skeleton" />) : (
          <>
            <div className="gal-figure"><small>Fotos indexadas</small><strong>{stats?.fotosIndexadas ?? 0}/{total}</strong></div>
            <div className="gal-figure"><small>Total de rostos</small><strong>{stats?.totalFaces ?? 0}</strong></div>
            <div className="gal-figure"><small>Cobertura</small><strong>{stats?.coverage ?? "0%"}</strong></div>
            <div className="gal-figure"><small>Média rostos/foto</small><strong>{stats?.mediaFacesPorFoto ?? 0}</strong></div>
          </>
        )}
      </div>
      {queued > 0 && (
        <div className="gal-note gal-note--info">
          <strong>Fotos aguardando leitura facial <span className="gal-badge">{queued}</span></strong>
          <p>
            As fotos entram numa fila e são lidas aos poucos, para não sobrecarregar o motor facial quando várias pessoas enviam ao mesmo tempo. Vale
            tanto para o que acabou de ser enviado quanto para a verificação das fotos sem reconhecimento. Nada a fazer: a cobertura sobe sozinha em
            alguns minutos.
          </p>
        </div>
      )}
      {failed > 0 && (
        <div className="gal-note gal-note--warn">
          <strong>Fotos que falharam na leitura <span className="gal-badge">{failed}</span></strong>
          <p>
            A leitura destas fotos não chegou a acontecer (motor facial indisponível ou lento). Elas ficam guardadas até serem relidas com sucesso.
            {failures.desistiu > 0 && ` ${failures.desistiu} já esgotaram as tentativas automáticas.`}
          </p>
          <button type="button" className="btn btn--ghost" disabled={busy} title="Relê no motor facial as fotos cuja leitura falhou" onClick={() => void retryFailures()}>
            Reler fotos que falharam
          </button>
        </div>
      )}
      {check && (
        <div className="gal-check-progress" aria-live="polite">
          <strong>
            {check.rodando
              ? `Lendo foto ${Math.min(check.idx + 1, check.total)} de ${check.total}`
              : `${check.idx} de ${check.total} foto(s) verificada(s)${check.interrompida ? " (interrompida)" : ""}`}
          </strong>
          <span>{check.comRosto} com rosto</span>
          <span>{check.semRosto} sem rosto</span>
          <span>{check.erros} erro(s)</span>
          {check.arquivo && <span className="muted">{check.arquivo}</span>}
          <div className="gal-bar"><div style={{ width: `${check.total ? Math.round((check.idx / check.total) * 100) : 0}%` }} /></div>
        </div>
      )}
      {semFacial.length > 0 && (
        <div className="gal-semfacial">
          <div className="gal-semfacial__head">
            <strong>Fotos sem reconhecimento facial <span className="gal-badge">{semFacial.length}</span></strong>
            {checking ? (
              <button type="button" className="btn btn--danger" onClick={() => { stop.current = true; }}>Parar</button>
            ) : (
              <button type="button" className="btn btn--primary" disabled={enqueueing} title="Coloca as fotos sem facial na fila de leitura do reconhecimento facial"
                onClick={() => void verify()}>
                {enqueueing ? "Enfileirando…" : "Verificar fotos sem reconhecimento"}
              </button>
            )}
          </div>
          <div className="gal-semfacial__list">
            {semFacial.slice((current - 1) * SEM_FACIAL_PAGE, current * SEM_FACIAL_PAGE).map((f) => (
              <div key={f.fotoId} className="gal-semfacial__item">
                {f.urlThumbnail ? <Img src={f.urlThumbnail ?? null} alt="" loading="lazy" /> : <span className="gal-semfacial__blank" />}
                <span>{f.nomeArquivo || `Foto ${f.fotoId}`}</span>
                <span className="gal-tag">Sem facial</span>
              </div>
            ))}
          </div>
          {pages > 1 && (
            <div className="gal-pager">
              <button type="button" className="btn btn--ghost" disabled={current <= 1} onClick={() => setPage(current - 1)}>Anterior</button>
              <span>Página {current} de {pages}</span>
              <button type="button" className="btn btn--ghost" disabled={current >= pages} onClick={() => setPage(current + 1)}>Próxima</button>
            </div>
          )}
        </div>
      )}
    </section>
  );
}

// ---- separation by graduate ----

type SepData = {
  validacao?: PreSelecaoValidacao | undefined;
  resumo?: PreSelecaoResumo | undefined;
  status?: SeparacaoStatus | null | undefined;
  progresso?: FormandosProgresso | undefined;
};

const sepBusy = (d: SepData) =>
  isBusyStatus(d.status?.separacao_status) || (d.resumo?.formandos ?? []).some((f) => isBusyStatus(f.separacao_status));

export function SeparacaoCard({ galeriaId, integrated = false }: { galeriaId: number; integrated?: boolean }) {
  const api = useGalleryApi();
  const { windows } = useServices();
  const { notify } = useToast();
  const [data, setData] = useState<SepData>({});
  const [first, setFirst] = useState(true);
  const [collapsed, setCollapsed] = useState(true);
  const [acting, setActing] = useState(false);
  const [tab, setTab] = useState<"formandos" | "semfacial">("formandos");
  const [overlay, setOverlay] = useState<FormandoResumo | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);
  const dataRef = useRef<SepData>({});

  const load = useCallback(async (): Promise<SepData> => {
    const [v, r, s, p] = await Promise.allSettled([
      api.getPreSelecaoValidacao(galeriaId), api.getPreSelecaoResumo(galeriaId), api.getSeparacaoStatus(galeriaId), api.getFormandosProgresso(galeriaId),
    ]);
    const prev = dataRef.current;
    const next: SepData = {
      validacao: settled(v) ?? prev.validacao,
      resumo: settled(r) ?? prev.resumo,
      status: s.status === "fulfilled" ? s.value : prev.status,
      progresso: settled(p) ?? prev.progresso,
    };
    dataRef.current = next;
    if (alive.current) {
      setData(next);
      setFirst(false);
    }
    return next;
  }, [api, galeriaId]);

  // One timer at most: polls every 4 s until a reload finds no work in progress.
  const poll = useCallback((force = false) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const step = async (forced: boolean) => {
      const d = await load();
      if (!alive.current) return;
      if (forced || sepBusy(d)) timer.current = setTimeout(() => void step(false), SEPARACAO_POLL_MS);
      else timer.current = null;
    };
    if (force) timer.current = setTimeout(() => void step(false), SEPARACAO_POLL_MS);
    else void step(false);
  }, [load]);

  useEffect(() => {
    alive.current = true;
    poll();
    return () => {
      alive.current = false;
      if (timer.current) clearTimeout(timer.current);
    };
  }, [poll]);

  useAppEvent("uploader:facial-changed", ({ galeriaId: g }) => {
    if (g === galeriaId) poll();
  });

  const act = async (run: () => Promise<void>) => {
    setActing(true);
    try {
      await run();
    } finally {
      if (alive.current) setActing(false);
    }
  };

  const afterAction = async () => {
    await load();
    poll(true);
  };

  if (first) {
    return (
      <section className={integrated ? "gal-panel gal-panel--integrated" : "gal-panel"} aria-label="Separação por formando">
        <div className="gal-panel__head"><Icon name="users" size={18} /><h3>Separação por formando</h3><Spinner size={14} /></div>
      </section>
    );
  }

  const { validacao, resumo, status, progresso } = data;
  if (validacao?.motivo === "galeria_sem_turma") {
    return (
      <section className={integrated ? "gal-panel gal-panel--integrated" : "gal-panel"} aria-label="Separação por formando">
        <div className="gal-panel__head"><Icon name="users" size={18} /><h3>Separação por formando</h3></div>
        <p className="muted">Esta galeria não está vinculada a uma turma, então a separação por formando não está disponível.</p>
      </section>
    );
  }

  const busy = sepBusy(data);
  const overall = separacaoStatus(status?.separacao_status);
  const counts = status?.formandos ?? {};
  const formandos = resumo?.formandos ?? [];
  const total = counts.total ?? formandos.length;
  const massa = progresso?.leituras_massa ?? null;
  const st = status?.separacao_status ?? "nao_iniciado";
  const canStart = ["nao_iniciado", "erro", "concluido"].includes(st) || !status?.separacao_status;
  const apto = validacao?.apto === true;
  const preAtiva = resumo?.pre_selecao_facial_ativada === true;
  const allowance = (usuarioId: number) => progresso?.data.find((p) => p.formando_usuario_id === usuarioId);

  const start = () => act(async () => {
    try {
      const r = await api.startSeparacao(galeriaId);
      notify(`Separação iniciada — ${r.formandos_pendentes ?? 0} formando(s) na fila`, "success");
      await afterAction();
    } catch {
      notify("Erro ao iniciar separação", "error");
    }
  });
  const retry = () => act(async () => {
    try {
      await api.retrySeparacao(galeriaId);
      notify("Pendências reenfileiradas", "success");
      await afterAction();
    } catch {
      notify("Erro ao reprocessar pendências", "error");
    }
  });
  const massReading = () => act(async () => {
    if (!window.confirm("Reprocessar a separação facial de TODOS os formandos da turma? Isso consome Rekognition (limite de 3 por dia nesta galeria).")) return;
    try {
      const r = await api.novaLeituraTodos(galeriaId);
      notify(`${r.reenfileirados ?? 0} formando(s) reenfileirado(s). Restam ${r.leituras_restantes ?? 0} leituras em massa hoje.`, "success");
      await afterAction();
    } catch (e) {
      notify(errorText(e, "Não foi possível reprocessar todos."), "error");
    }
  });
  const togglePre = (ativar: boolean) => act(async () => {
    try {
      await api.setPreSelecao(galeriaId, ativar);
      notify(ativar ? "Pré-seleção ativada" : "Pré-seleção desativada", "success");
      await load();
    } catch {
      notify("Erro ao alterar pré-seleção", "error");
    }
  });
  const openFormando = async (f: FormandoResumo) => {
    const a = allowance(f.usuario_id);
    const opened = await windows.openFormandoFotosWindow({
      galeriaId, usuarioId: f.usuario_id, formandoId: f.formando_id, nome: f.nome ?? null,
      leiturasRestantes: a?.leituras_restantes ?? null, leiturasLimite: a?.leituras_limite ?? null,
    });
    if (!opened) setOverlay(f);
  };

  return (
    <section className={integrated ? "gal-panel gal-panel--integrated" : "gal-panel"} aria-label="Separação por formando">
      <div className="gal-panel__head gal-panel__head--toggle" onClick={() => setCollapsed((c) => !c)}>
        <Icon name="users" size={18} />
        <h3>Separação por formando</h3>
        <Pill tone={overall.tone}>{overall.label}</Pill>
        {busy && <Spinner size={14} />}
        {collapsed && total > 0 && <span className="muted">{counts.concluidos ?? 0}/{total} concluído(s)</span>}
        <button type="button" className="btn btn--ghost gal-panel__refresh" onClick={(e) => { e.stopPropagation(); setCollapsed((c) => !c); }}>
          {collapsed ? "Expandir" : "Recolher"}
        </button>
      </div>
      {!collapsed && (
        <>
          <div className="gal-panel__actions">
            <button type="button" className="btn btn--ghost" disabled={acting} onClick={() => void load()}>Atualizar</button>
            {(counts.erros ?? 0) > 0 && <button type="button" className="btn btn--ghost" disabled={acting} onClick={() => void retry()}>Reprocessar pendências</button>}
            {total > 0 && massa && (
              <button type="button" className="btn btn--ghost" disabled={acting || busy || massa.restantes <= 0}
                title={massa.restantes <= 0 ? `Limite de ${massa.limite} leituras em massa por dia atingido — tente amanhã`
                  : "Reprocessa a separação facial de todos os formandos da turma"}
                onClick={() => void massReading()}>
                Nova leitura em todos <span className="gal-badge">{massa.restantes}/{massa.limite}</span>
              </button>
            )}
            {canStart && (
              <button type="button" className="btn btn--primary" disabled={acting || !apto} onClick={() => void start()}>
                {st === "concluido" ? "Reprocessar tudo" : "Iniciar separação"}
              </button>
            )}
          </div>
          {(validacao?.sem_facial ?? 0) > 0 && (
            <p className="gal-warning">
              {validacao?.sem_facial} de {validacao?.total_formandos} formando(s) ainda não têm foto facial cadastrada. A separação só fica disponível
              quando todos tiverem facial.
            </p>
          )}
          <div className="gal-tabs" role="tablist">
            <button type="button" role="tab" aria-selected={tab === "formandos"} className={tab === "formandos" ? "is-on" : undefined} onClick={() => setTab("formandos")}>
              Por formando
            </button>
            <button type="button" role="tab" aria-selected={tab === "semfacial"} className={tab === "semfacial" ? "is-on" : undefined} onClick={() => setTab("semfacial")}>
              Sem facial{(resumo?.total_fotos_gerais ?? 0) > 0 ? ` · ${resumo?.total_fotos_gerais}` : ""}
            </button>
          </div>
          {tab === "formandos" ? (
            <div className="gal-sep-formandos">
              <label className="gal-switch">
                <input type="checkbox" role="switch" checked={preAtiva} disabled={acting || (!preAtiva && !apto)}
                  onChange={(e) => void togglePre(e.target.checked)} />
                <span className="gal-switch__track" aria-hidden="true" />
                <span>
                  <strong>Pré-seleção ativada</strong>
                  <small className="muted">Cada formando vê apenas as próprias fotos + as fotos gerais.</small>
                </span>
              </label>
              {formandos.length > 0 && (
                <>
                  {busy && <div className="gal-bar"><div style={{ width: `${status?.separacao_progresso ?? 0}%` }} /></div>}
                  <div className="gal-sep-counts">
                    <span>{counts.concluidos ?? 0} concluído(s)</span>
                    <span>{counts.processando ?? 0} processando</span>
                    <span>{counts.pendentes ?? 0} na fila</span>
                    {(counts.erros ?? 0) > 0 && <span>{counts.erros} com erro</span>}
                    {(counts.sem_facial ?? 0) > 0 && <span>{counts.sem_facial} sem facial</span>}
                    <span>{resumo?.total_fotos_gerais ?? 0} foto(s) gerais</span>
                  </div>
                </>
              )}
              {formandos.length === 0 ? <p className="muted">Nenhum formando encontrado na turma.</p> : (
                <div className="gal-sep-cards">
                  {formandos.map((f) => {
                    const fs = formandoStatus(f.separacao_status);
                    return (
                      <button key={f.usuario_id} type="button" className="gal-sep-card panel" title="Ver fotos do formando" onClick={() => void openFormando(f)}>
                        <Img src={f.foto_facial_url || f.foto_perfil_url || null} alt="" fallback={<span className="gal-initials">{initials(f.nome)}</span>} />
                        <span className="gal-sep-card__text">
                          <strong>{f.nome || "Formando"}</strong>
                          <small>
                            <span className={`gal-dot gal-dot--${fs.tone}`} /> {fs.label}
                            {` · ${plural(f.total_fotos ?? 0, "foto", "fotos")}`}
                          </small>
                        </span>
                      </button>
                    );
                  })}
                </div>
              )}
            </div>
          ) : (
            <SemFacialTab galeriaId={galeriaId} onLinked={() => void load()} />
          )}
        </>
      )}
      {overlay && (
        <FormandoFotosModal
          galeriaId={galeriaId}
          formandoId={overlay.formando_id}
          usuarioId={overlay.usuario_id}
          nome={overlay.nome || "Formando"}
          leiturasRestantes={allowance(overlay.usuario_id)?.leituras_restantes ?? null}
          leiturasLimite={allowance(overlay.usuario_id)?.leituras_limite ?? null}
          onClose={() => setOverlay(null)}
          onChanged={() => poll()}
        />
      )}
    </section>
  );
}

function SemFacialTab({ galeriaId, onLinked }: { galeriaId: number; onLinked: () => void }) {
  const api = useGalleryApi();
  const { windows } = useServices();
  const { notify } = useToast();
  const [fotos, setFotos] = useState<Foto[]>([]);
  const [page, setPage] = useState(0);
  const [hasNext, setHasNext] = useState(false);
  const [loading, setLoading] = useState(true);
  const [formandos, setFormandos] = useState<FormandoTurma[]>([]);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [linking, setLinking] = useState<Foto[] | null>(null);

  const more = useCallback(async (next: number) => {
    setLoading(true);
    try {
      const r = await api.listFotosGerais(galeriaId, next, 60);
      setFotos((prev) => (next === 1 ? r.fotos : [...prev, ...r.fotos]));
      setPage(next);
      setHasNext(r.pagination?.hasNext === true);
    } catch {
      notify("Erro ao carregar fotos sem facial", "error");
    } finally {
      setLoading(false);
    }
  }, [api, galeriaId, notify]);

  useEffect(() => {
    void more(1);
    api.listFormandosTurma(galeriaId).then(setFormandos, () => notify("Erro ao carregar fotos sem facial", "error"));
  }, [api, galeriaId, more, notify]);

  const click = (f: Foto) => {
    if (!selecting) {
      setLinking([f]);
      return;
    }
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(f.id)) next.delete(f.id);
      else next.add(f.id);
      return next;
    });
  };

  return (
    <div className="gal-semfacial-tab">
      <div className="gal-semfacial__head">
        <p className="muted">
          {selecting ? "Selecione as fotos e vincule todas ao mesmo formando."
            : "Fotos em que nenhum rosto foi detectado. Clique numa foto para vinculá-la a um formando."}
        </p>
        <button type="button" className="btn btn--ghost" onClick={() => { setSelecting((v) => !v); setSelected(new Set()); }}>
          {selecting ? "Cancelar seleção" : "Selecionar"}
        </button>
      </div>
      {selected.size > 0 && (
        <div className="gal-selbar">
          <span>{selected.size === 1 ? "1 foto selecionada" : `${selected.size} fotos selecionadas`}</span>
          <button type="button" className="btn btn--ghost" onClick={() => setSelected(new Set())}>Limpar</button>
          <button type="button" className="btn btn--primary" onClick={() => setLinking(fotos.filter((f) => selected.has(f.id)))}>Vincular selecionadas</button>
        </div>
      )}
      {loading && page === 0 ? (
        <div className="gal-grid gal-grid--small">{Array.from({ length: 8 }, (_, i) => <div key={i} className="gal-tile gal-tile--skeleton" />)}</div>
      ) : fotos.length === 0 ? (
        <p className="muted">Nenhuma foto sem facial detectada.</p>
      ) : (
        <div className="gal-grid gal-grid--small">
          {fotos.map((f) => (
            <div key={f.id} className={selected.has(f.id) ? "gal-tile is-selected" : "gal-tile"}>
              <button type="button" className="gal-tile__img" title={selecting ? "Selecionar foto" : "Vincular a um formando"} onClick={() => click(f)}>
                <Img src={f.url_thumbnail || f.url_medium || f.url_original || null} alt={f.nome_original || ""} loading="lazy" />
              </button>
              <button type="button" className="icon-btn gal-tile__view" title="Visualizar foto em alta" aria-label="Visualizar"
                onClick={() => void windows.toPreviewPhoto({ ...f, galeria_id: galeriaId })}>
                <Icon name="Show" size={14} />
              </button>
            </div>
          ))}
        </div>
      )}
      {hasNext && <button type="button" className="btn btn--ghost" disabled={loading} onClick={() => void more(page + 1)}>Carregar mais</button>}
      {linking && (
        <VincularFormandoModal
          galeriaId={galeriaId}
          fotos={linking}
          formandos={formandos}
          onClose={() => setLinking(null)}
          onVinculado={(ids) => {
            const gone = new Set(ids);
            setFotos((l) => l.filter((f) => !gone.has(f.id)));
            setSelected((s) => new Set([...s].filter((id) => !gone.has(id))));
            setLinking(null);
            onLinked();
          }}
        />
      )}
    </div>
  );
}

export type VincularFormandoModalProps = {
  galeriaId: number;
  fotos: Foto[];
  formandos: FormandoTurma[];
  onClose: () => void;
  onVinculado: (fotoIds: number[], formando: FormandoTurma) => void;
};

export function VincularFormandoModal({ galeriaId, fotos, formandos, onClose, onVinculado }: VincularFormandoModalProps) {
  const api = useGalleryApi();
  const { windows } = useServices();
  const { notify } = useToast();
  const [q, setQ] = useState("");
  const [chosen, setChosen] = useState<FormandoTurma | null>(null);
  const [saving, setSaving] = useState(false);
  const n = fotos.length;
  const first = fotos[0];
  const needle = q.trim().toLowerCase();
  const shown = formandos.filter((f) => !needle || (f.nome ?? "").toLowerCase().includes(needle) || (f.email ?? "").toLowerCase().includes(needle));

  const link = async () => {
    if (!chosen) return;
    setSaving(true);
    try {
      const ids = fotos.map((f) => f.id);
      await api.manualAssign(galeriaId, ids, [chosen.id]);
      const nome = chosen.nome || "formando";
      notify(n === 1 ? `Foto vinculada a ${nome}` : `${n} fotos vinculadas a ${nome}`, "success");
      onVinculado(ids, chosen);
    } catch (e) {
      notify(errorText(e, "Erro ao vincular foto"), "error");
      setSaving(false);
    }
  };

  return (
    <Modal
      className="gal-vincular"
      title={n === 1 ? "Vincular foto a formando" : `Vincular ${n} fotos a formando`}
      onClose={onClose}
      foot={
        <>
          <button type="button" className="btn btn--ghost" disabled={saving} onClick={onClose}>Cancelar</button>
          <button type="button" className="btn btn--primary" disabled={!chosen || saving} onClick={() => void link()}>
            {saving && <Spinner size={14} />} Vincular à pré-seleção
          </button>
        </>
      }
    >
      {first && (
        <div className="gal-vincular__photo">
          <span className="gal-vincular__thumb">
            <Img src={first.url_thumbnail || first.url_medium || first.url_original || null} alt="" />
            <button type="button" className="icon-btn" title="Visualizar foto em alta" aria-label="Visualizar"
              onClick={() => void windows.toPreviewPhoto({ ...first, galeria_id: galeriaId })}>
              <Icon name="Show" size={14} />
            </button>
            {n > 1 && <span className="gal-badge">+{n - 1}</span>}
          </span>
          <span>
            <strong>{first.nome_original || first.nome_arquivo || "Sem nome"}</strong>
            <small className="muted">{(first.formato ?? "").toUpperCase()} · {formatDate(first.created_at)}</small>
          </span>
        </div>
      )}
      <p className="muted">
        {n === 1 ? "Selecione o formando que deve receber esta foto na pré-seleção." : `Selecione o formando que deve receber estas ${n} fotos na pré-seleção.`}
      </p>
      <input className="input" placeholder="Buscar formando…" value={q} onChange={(e) => setQ(e.target.value)} />
      <div className="gal-vincular__list" role="listbox">
        {shown.length === 0 ? <p className="muted">Nenhum formando encontrado.</p> : shown.map((f) => (
          <button key={f.id} type="button" role="option" aria-selected={chosen?.id === f.id} className={chosen?.id === f.id ? "gal-formando is-on" : "gal-formando"}
            onClick={() => setChosen(f)}>
            <span className="gal-initials">{initials(f.nome)}</span>
            <span>
              <strong>{f.nome || "Formando"}</strong>
              <small className="muted">{plural(f.qtd_fotos_galeria ?? 0, "foto", "fotos")}{f.tem_facial === false ? " · sem facial" : ""}</small>
            </span>
          </button>
        ))}
      </div>
    </Modal>
  );
}
