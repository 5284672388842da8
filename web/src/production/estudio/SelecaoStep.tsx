// Studio flow, first step: choose one of the concluded selections; its photos marked by the client
// become the flow's photos, and an existing delivery of the selection receives them.

import { useEffect, useState } from "react";
import { absoluteMediaUrl, initials } from "../../lib/format";
import { useServices } from "../../shell/services";
import type { Selecao, SelecaoFoto } from "../../studio";
import { Spinner, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import type { EsteiraFoto } from "../state";

const PAGE_SIZE = 24;
const SEARCH_DELAY_MS = 350;
const isOn = (flag: unknown) => flag === true || flag === 1 || flag === "1";

export function fotosFromSelecao(fotos: readonly SelecaoFoto[]): EsteiraFoto[] {
  return fotos.filter((f) => isOn(f.selecionada)).map((f) => ({
    selecaoFotoId: Number(f.id),
    nomeArquivo: f.nome_arquivo,
    urlThumbnail: f.url_thumbnail,
    urlOriginal: f.url_original || null,
    fonte: { tipo: f.url_original ? "s3" : "nao-encontrada" },
    adj: null,
    decisao: "editar",
  }));
}

export function SelecaoStep({ openSelecaoId, onOpened }: { openSelecaoId: number | null; onOpened: () => void }) {
  const { studio, update } = useEsteiraFlow();
  const { config } = useServices();
  const { notify } = useToast();
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [list, setList] = useState<{ items: Selecao[]; total: number; pages: number } | null>(null);
  const [failed, setFailed] = useState(false);
  const [choosing, setChoosing] = useState<number | null>(null);

  useEffect(() => {
    const timer = setTimeout(() => {
      setSearch(typed.trim());
      setPage(1);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [typed]);

  useEffect(() => {
    const controller = new AbortController();
    setList(null);
    setFailed(false);
    studio
      .listSelecoesEsteira({ ...(search ? { search } : {}), page, page_size: PAGE_SIZE }, { signal: controller.signal })
      .then((answer) => setList({ items: answer.items ?? [], total: answer.total ?? 0, pages: answer.total_pages ?? 1 }))
      .catch(() => {
        if (controller.signal.aborted) return;
        setFailed(true);
        notify("Não foi possível carregar as seleções.", "error");
      });
    return () => controller.abort();
  }, [studio, search, page, notify]);

  async function choose(selecao: Selecao) {
    const id = Number(selecao.id);
    setChoosing(id);
    try {
      let fotos: EsteiraFoto[];
      try {
        fotos = fotosFromSelecao(await studio.listSelecaoFotos(id));
      } catch {
        notify("Não foi possível carregar as fotos da seleção.", "error");
        return;
      }
      if (fotos.length === 0) {
        notify("Esta seleção não tem fotos selecionadas pelo cliente.", "info");
        return;
      }
      let entregaId: number | null = null;
      try {
        const entregas = await studio.listEntregas({ selecao_id: id, pageSize: 50 });
        const open = entregas.items.find((e) => e.Status !== "Cancelada");
        if (open) entregaId = Number(open.Id);
      } catch {
        // Without the list a new delivery is created when sending.
      }
      update((s) => ({
        ...s,
        selecaoId: id,
        selecaoResumo: {
          formandoNome: selecao.formando_nome ?? null,
          servicoNome: selecao.servico_nome ?? null,
          turmaNome: selecao.turma_nome ?? null,
          avatarUrl: selecao.formando_avatar ?? null,
          totalSelecionadas: fotos.length,
        },
        fotos,
        entregaId,
        step: "fontes",
      }));
      if (entregaId !== null) notify(`Esta seleção já tem a entrega #${entregaId} — as fotos serão adicionadas a ela.`, "info");
    } finally {
      setChoosing(null);
    }
  }

  // A selection handed over by the selections screen is read once and chosen.
  useEffect(() => {
    if (openSelecaoId == null) return;
    onOpened();
    studio
      .getSelecao(openSelecaoId)
      .then((selecao) => choose(selecao))
      .catch(() => notify("Não foi possível abrir a seleção.", "error"));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per hand-over
  }, [openSelecaoId]);

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Escolha a seleção</h2>
      <p className="esteira-step-intro">Somente seleções concluídas aparecem aqui. A esteira usa as fotos que o cliente marcou como selecionadas.</p>
      <input className="input esteira-search" value={typed} placeholder="Buscar por formando, turma ou nº da seleção…"
        onChange={(e) => setTyped(e.target.value)} />
      {list === null && !failed ? (
        <p className="esteira-muted"><Spinner size={14} /> Carregando seleções…</p>
      ) : list && list.items.length === 0 ? (
        <div className="esteira-empty">
          <strong>{search ? "Nenhuma seleção encontrada" : "Nenhuma seleção concluída"}</strong>
          <span>{search ? "Tente outro termo de busca." : "Quando um cliente finalizar a seleção de fotos, ela aparece aqui."}</span>
        </div>
      ) : (
        <div className="esteira-cards">
          {list?.items.map((s) => {
            const avatar = absoluteMediaUrl(s.formando_avatar, config.dashboard);
            const detail = [s.turma_nome, s.servico_nome].filter(Boolean).join(" · ");
            return (
              <button key={s.id} type="button" className="esteira-selecao panel" disabled={choosing !== null} onClick={() => void choose(s)}>
                <span className="esteira-avatar">{avatar ? <img src={avatar} alt="" /> : initials(s.formando_nome || `${s.id}`)}</span>
                <span className="esteira-selecao-text">
                  <strong>{s.formando_nome || `Seleção #${s.id}`}</strong>
                  <small>#{s.id}{detail ? ` · ${detail}` : ""}</small>
                </span>
                <span className="esteira-selecao-count">
                  {choosing === Number(s.id) ? <Spinner size={14} /> : <>{s.fotos_selecionadas ?? 0} selecionadas</>}
                </span>
              </button>
            );
          })}
        </div>
      )}
      {list && list.pages > 1 && (
        <div className="esteira-pager">
          <button type="button" className="btn btn--ghost" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>Anterior</button>
          <span>Página {page} de {list.pages} · {list.total} seleção(ões)</span>
          <button type="button" className="btn btn--ghost" disabled={page >= list.pages} onClick={() => setPage((p) => p + 1)}>Próxima</button>
        </div>
      )}
    </div>
  );
}
