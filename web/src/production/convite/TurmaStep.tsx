// Invitation flow, first step: where the photos come from, then the class. Choosing a class loads
// its rows; reloading the class already in the flow keeps what was adjusted on each row.

import { useEffect, useMemo, useState } from "react";
import { useServices } from "../../shell/services";
import { Spinner, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { itemsFromRows, keepAdjustments } from "./items";
import { writeConvitePrefs } from "./prefs";
import { useConviteServices } from "./services";
import { itensOf } from "./stateItems";
import type { ConviteGaleria, ConviteOrigem, ConviteTurma } from "./types";
import "./convite.css";
import { messageOf } from "./errors";

export const ORIGENS: ReadonlyArray<{ valor: ConviteOrigem; label: string; descricao: string; vazio: string }> = [
  {
    valor: "convite", label: "Fotos de convite",
    descricao: "A foto que o formando marcou como convite na seleção do Estúdio.",
    vazio: "Assim que um formando marcar a foto de convite na seleção, a turma dele aparece aqui. Enquanto isso, tente outra origem acima.",
  },
  {
    valor: "selecao", label: "Seleções do Estúdio",
    descricao: "Qualquer foto das seleções da turma, mesmo sem a marca de convite.",
    vazio: "Nenhuma turma tem seleção do Estúdio com fotos.",
  },
  {
    valor: "galeria", label: "Galerias",
    descricao: "Fotos de galeria já vinculadas ao formando pelo reconhecimento facial.",
    vazio: "Nenhuma galeria da empresa tem fotos vinculadas a formandos pela facial.",
  },
  {
    valor: "turma", label: "Todas as turmas",
    descricao: "Parte da lista de formandos; a foto entra depois, do computador.",
    vazio: "Nenhuma turma com formando ativo.",
  },
];


type Galerias = { turmaId: number; lista: ConviteGaleria[] };

export function TurmaStep() {
  const { state, update, tenant } = useEsteiraFlow();
  const { api } = useConviteServices();
  const { storage } = useServices();
  const { notify } = useToast();
  const [origem, setOrigem] = useState<ConviteOrigem>("convite");
  const [turmas, setTurmas] = useState<ConviteTurma[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [busca, setBusca] = useState("");
  const [galerias, setGalerias] = useState<Galerias | null>(null);
  const [galeriaId, setGaleriaId] = useState<number | null>(null);
  const [escolhendo, setEscolhendo] = useState<number | null>(null);
  const convite = state.convite;

  useEffect(() => {
    const controller = new AbortController();
    setTurmas(null);
    setErro(null);
    api.listConviteTurmas(origem, { signal: controller.signal }).then(setTurmas, (e: unknown) => {
      if (!controller.signal.aborted) setErro(messageOf(e) || "Não foi possível carregar as turmas.");
    });
    return () => controller.abort();
  }, [api, origem]);

  const loadGalerias = (turmaId: number | null) => {
    if (origem !== "galeria" || turmaId === null || galerias?.turmaId === turmaId) return;
    api.listConviteGalerias(turmaId).then(
      (lista) => setGalerias({ turmaId, lista }),
      () => setGalerias({ turmaId, lista: [] }),
    );
  };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the state's class, once per origin
  useEffect(() => loadGalerias(convite.codigoTurmaId), [origem, convite.codigoTurmaId]);

  const termo = busca.trim().toLowerCase();
  const visiveis = useMemo(
    () => (turmas ?? []).filter((t) => !termo || (t.turma_nome ?? "").toLowerCase().includes(termo) || (t.turma_codigo ?? "").toLowerCase().includes(termo)),
    [turmas, termo],
  );

  async function escolher(turma: ConviteTurma) {
    const id = turma.codigo_turma_id;
    setEscolhendo(id);
    try {
      const galeria = origem === "galeria" && galeriaId !== null && galerias?.turmaId === id ? galeriaId : null;
      const rows = await api.listConvites(id, { origem, ...(galeria !== null ? { galeriaId: galeria } : {}) });
      if (rows.length === 0) {
        notify(origem === "turma" ? "Esta turma não tem formandos ativos." : "Nenhuma foto encontrada nesta turma para a origem escolhida.", "info");
        return;
      }
      const mesma = convite.codigoTurmaId === id;
      const fresh = itemsFromRows(rows);
      const itens = mesma ? keepAdjustments(fresh, itensOf(state)) : fresh;
      writeConvitePrefs(storage.local, tenant, { codigoTurmaId: id });
      update((s) => ({
        ...s,
        step: "formandos",
        convite: {
          ...s.convite,
          codigoTurmaId: id,
          turmaNome: turma.turma_nome,
          turmaCodigo: turma.turma_codigo,
          itens,
          layoutId: mesma ? s.convite.layoutId : null,
        },
      }));
    } catch (e) {
      notify(messageOf(e) || "Falha ao carregar os convites da turma.", "error");
    } finally {
      setEscolhendo(null);
    }
  }

  const n = convite.itens.length;
  const nav = useMemo(
    () =>
      convite.codigoTurmaId !== null && n > 0
        ? { primary: { label: `Continuar com ${n} formando(s)`, onClick: () => update((s) => ({ ...s, step: "formandos" })) } }
        : null,
    [convite.codigoTurmaId, n, update],
  );
  useEsteiraNav(nav);

  const escolhida = ORIGENS.find((o) => o.valor === origem)!;

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Turma do convite</h2>
      <p className="esteira-step-intro">
        Escolha de onde vêm as fotos e depois a turma. Cada turma tem o seu layout — a lista muda conforme a origem.
      </p>
      <div className="convite-origens">
        <div className="convite-chips" role="radiogroup" aria-label="Origem das fotos">
          {ORIGENS.map((o) => (
            <button key={o.valor} type="button" role="radio" aria-checked={o.valor === origem} title={o.descricao}
              className={o.valor === origem ? "convite-chip is-active" : "convite-chip"}
              onClick={() => {
                setOrigem(o.valor);
                setGalerias(null);
                setGaleriaId(null);
              }}>
              {o.label}
            </button>
          ))}
        </div>
        <span className="convite-origem-desc">{escolhida.descricao}</span>
      </div>
      <div className="convite-toolbar">
        <input className="input esteira-search" type="search" placeholder="Buscar turma pelo nome ou código…" value={busca}
          onChange={(e) => setBusca(e.target.value)} aria-label="Buscar turma" />
        {origem === "galeria" && (
          <label className="convite-field">
            <span>Galeria</span>
            <select className="input" value={galeriaId ?? ""} onChange={(e) => setGaleriaId(e.target.value ? Number(e.target.value) : null)}>
              <option value="">Todas as galerias da turma</option>
              {(galerias?.lista ?? []).map((g) => (
                <option key={g.galeria_id} value={g.galeria_id}>
                  {`${g.galeria_nome || `Galeria ${g.galeria_id}`} · ${g.qtd_fotos_vinculadas ?? 0} foto(s) com formando`}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      {erro ? (
        <div className="esteira-empty" role="alert"><span>{erro}</span></div>
      ) : turmas === null ? (
        <p className="esteira-muted"><Spinner size={14} /> Carregando turmas…</p>
      ) : turmas.length === 0 ? (
        <div className="esteira-empty">
          <strong>Nenhuma turma nesta origem</strong>
          <span>{escolhida.vazio}</span>
        </div>
      ) : (
        <div className="esteira-cards">
          {visiveis.map((t) => (
            <TurmaCard key={t.codigo_turma_id} turma={t} origem={origem} atual={t.codigo_turma_id === convite.codigoTurmaId}
              ocupado={escolhendo !== null} carregando={escolhendo === t.codigo_turma_id}
              onEnter={() => loadGalerias(t.codigo_turma_id)} onChoose={() => void escolher(t)} />
          ))}
        </div>
      )}
    </div>
  );
}

function TurmaCard({ turma, origem, atual, ocupado, carregando, onEnter, onChoose }: {
  turma: ConviteTurma; origem: ConviteOrigem; atual: boolean; ocupado: boolean; carregando: boolean; onEnter: () => void; onChoose: () => void;
}) {
  const formandos = turma.qtd_formandos ?? turma.qtd_selecoes ?? 0;
  const fotos = turma.qtd_fotos ?? turma.qtd_fotos_convite ?? 0;
  const comFoto = turma.qtd_formandos_com_foto;
  return (
    <button type="button" className={atual ? "esteira-selecao panel convite-turma is-current" : "esteira-selecao panel convite-turma"}
      disabled={ocupado} onPointerEnter={onEnter} onClick={onChoose}>
      <span className="esteira-selecao-text">
        <strong>{turma.turma_nome || `Turma ${turma.codigo_turma_id}`}</strong>
        <small>{turma.turma_codigo || "sem código"}</small>
        <small>
          <span title="Formandos ativos na turma">{formandos} formando(s)</span>
          {" · "}
          {origem === "turma" ? "sem fotos ainda" : `${fotos} foto(s)${comFoto != null ? ` · ${comFoto} formando(s)` : ""}`}
        </small>
      </span>
      {carregando ? (
        <Spinner size={16} />
      ) : turma.template_id != null ? (
        <span className="esteira-pill convite-tag is-on" title="Esta turma já tem um layout de convite salvo">com layout</span>
      ) : (
        <span className="esteira-pill convite-tag" title="Você vai criar o layout desta turma na etapa seguinte">sem layout</span>
      )}
    </button>
  );
}
