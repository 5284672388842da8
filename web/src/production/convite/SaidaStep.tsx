// The last step of the invitation flow: choose the destinations (folder, print PDF, class gallery,
// approval, deliveries), then render the batch once and send it everywhere marked.

import { useEffect, useMemo, useRef, useState } from "react";
import { useGalleryApi } from "../../galleries";
import { readBytes } from "../../imaging";
import { createFileDialogs } from "../../platform";
import { useServices } from "../../shell/services";
import { useToast } from "../../ui";
import { useUploads } from "../../uploads";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { CONVITE_SHEETS, sheetByName } from "./output";
import { sheetGrid } from "./pdf";
import { readConvitePrefs, writeConvitePrefs } from "./prefs";
import { allowLocalPhotos, localPhotoPaths, useLocalPhotos } from "./localPhotos";
import { conviteItensOf, LayoutMissing, semAlta, SemAltaAviso, useFlowLayout } from "./ProvasStep";
import { renderConviteBlob } from "./render";
import { base64Saver, runConviteSaida, type SaidaConfig, type SaidaDestinos } from "./saida";
import { useConviteServices } from "./services";
import "./saida.css";
import { messageOf } from "./errors";

type Phase = { kind: "form" } | { kind: "running"; text: string } | { kind: "done"; lines: string[] } | { kind: "erro"; text: string };


const DEFAULT_INSTRUCOES = "Confira o nome, a foto e o enquadramento. Se algo estiver errado, peça alteração dizendo o que mudar.";

export function SaidaStep() {
  const flow = useEsteiraFlow();
  const { state, update, tenant, studio } = flow;
  const services = useServices();
  const local = services.storage.local;
  const { platform } = services;
  const toast = useToast();
  const uploads = useUploads();
  const galleries = useGalleryApi();
  const { api } = useConviteServices();
  const layout = useFlowLayout();
  const prefs = useMemo(() => readConvitePrefs(local, tenant), [local, tenant]);
  const turmaNome = state.convite.turmaNome ?? "";

  const [destinos, setDestinos] = useState<SaidaDestinos>({ pasta: true, pdf: false, galeria: false, aprovacao: false, entrega: false });
  const [pasta, setPasta] = useState<string | null>(prefs.pastaDestino);
  const [formato, setFormato] = useState<"jpg" | "png">(prefs.formato === "png" ? "png" : "jpg");
  const [qualidade, setQualidade] = useState(prefs.qualidade);
  const [pdfModo, setPdfModo] = useState<"pagina" | "folha">(prefs.pdfModo === "pagina" ? "pagina" : "folha");
  const [pdfFolha, setPdfFolha] = useState<string>(sheetByName(prefs.pdfFolha).nome);
  const [pdfMargem, setPdfMargem] = useState(prefs.pdfMargem);
  const [pdfEspacamento, setPdfEspacamento] = useState(prefs.pdfEspacamento);
  const [pdfMarcasCorte, setPdfMarcasCorte] = useState(prefs.pdfMarcasCorte);
  const [galeriaNome, setGaleriaNome] = useState(`Convites ${turmaNome}`.trim());
  const [titulo, setTitulo] = useState(turmaNome ? `Convite de graduella · ${turmaNome}` : "Convite de graduella");
  const [instrucoes, setInstrucoes] = useState(DEFAULT_INSTRUCOES);
  const [dataLimite, setDataLimite] = useState("");
  const [notificarPush, setNotificarPush] = useState(true);
  const [phase, setPhase] = useState<Phase>({ kind: "form" });
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const incluidos = conviteItensOf(state.convite.itens).filter((i) => i.incluir !== false);
  const total = incluidos.length;
  const locais = useLocalPhotos(incluidos);
  const semAltaList = incluidos.filter((i) => semAlta(i, locais.indisponiveis));
  const running = phase.kind === "running";

  const sangria = layout?.pagina.sangria ?? 0;
  const conviteW = (layout?.pagina.largura ?? 0) + 2 * sangria;
  const conviteH = (layout?.pagina.altura ?? 0) + 2 * sangria;
  const sheet = sheetByName(pdfFolha);
  const grid = sheetGrid({ largura: sheet.largura, altura: sheet.altura, margem: pdfMargem, espacamento: pdfEspacamento }, conviteW, conviteH);
  const porFolha = grid.colunas * grid.linhas;

  async function choosePasta() {
    const chosen = await createFileDialogs(platform).openDialog({ directory: true, multiple: false, title: "Pasta de destino dos convites" });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    setPasta(path);
    writeConvitePrefs(local, tenant, { pastaDestino: path });
  }

  async function gerar() {
    if (!layout) return;
    if (!Object.values(destinos).some(Boolean)) return toast.notify("Escolha pelo menos um destino.", "info");
    if (destinos.pasta && !pasta) return toast.notify("Escolha a pasta de destino.", "info");
    writeConvitePrefs(local, tenant, { formato, qualidade, pdfModo, pdfFolha, pdfMargem, pdfEspacamento, pdfMarcasCorte });
    const config: SaidaConfig = {
      destinos, pastaDestino: pasta, formato, qualidade, pdfModo, pdfFolha, pdfMargem, pdfEspacamento, pdfMarcasCorte,
      galeriaNome, titulo, instrucoes, dataLimite, notificarPush,
    };
    const dialogs = createFileDialogs(platform);
    setPhase({ kind: "running", text: "Montando os convites em alta…" });
    try {
      // Nothing renders before the picked files are allowed again (after a restart).
      config.indisponiveis = platform.isDesktopApp
        ? await allowLocalPhotos(platform, (paths) => platform.invoke("authorize_asset_paths", { paths }), localPhotoPaths(incluidos))
        : new Set();
      const lines = await runConviteSaida(layout, incluidos, { id: state.convite.codigoTurmaId, nome: state.convite.turmaNome }, config, {
        renderBlob: (l, item, o) => renderConviteBlob(l, item, o),
        blobBytes: readBytes,
        saveFile: base64Saver((dir, filename, dataBase64) => platform.invoke("save_print_file", { dir, filename, dataBase64 })),
        choosePdfPath: (name) => dialogs.saveDialog({ defaultPath: name, filters: [{ name: "PDF", extensions: ["pdf"] }] }),
        createGaleria: (body) =>
          galleries.createGaleria({
            ...body, codigo_turma_id: body.codigo_turma_id as number, restricao_plano_ativa: false, planos: [], restricao_extra_ativa: false, extras: [],
          }),
        createEntrega: (selecaoId) => studio.createEntrega({ selecao_id: selecaoId }),
        addFiles: (target, files) => uploads.addFiles(target, files),
        sendAprovacao: (body) => api.sendConviteAprovacao(body),
        registerGerados: (itens) => api.registerConvitesGerados(itens),
        progress: (_fase, text) => live.current && setPhase({ kind: "running", text }),
        log: (message, error) => console.warn(message, error),
      });
      if (live.current) setPhase({ kind: "done", lines });
    } catch (e) {
      if (live.current) setPhase({ kind: "erro", text: messageOf(e) || "Falha ao gerar os convites." });
    }
  }

  const nav = useMemo(
    () =>
      phase.kind === "done"
        ? null
        : {
            back: () => update((s) => ({ ...s, step: "provas" })),
            backDisabled: running,
            primary: {
              label: phase.kind === "erro" ? "Tentar novamente" : `Gerar ${total} convite(s)`,
              disabled: running || !layout || total === 0,
              onClick: () => void gerar(),
            },
          },
    // gerar reads the current form; the button is rebuilt whenever it changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [phase, running, layout, total, update, destinos, pasta, formato, qualidade, pdfModo, pdfFolha, pdfMargem, pdfEspacamento, pdfMarcasCorte,
      galeriaNome, titulo, instrucoes, dataLimite, notificarPush],
  );
  useEsteiraNav(nav);

  if (layout === undefined) return <div className="esteira-step-body"><p className="esteira-muted">Carregando o layout…</p></div>;
  if (!layout) return <LayoutMissing text="Volte à etapa de Layout e salve o layout da turma." />;

  if (phase.kind === "done") {
    return (
      <div className="esteira-step-body esteira-done">
        <h2 className="esteira-step-title">Convites gerados!</h2>
        <ul className="convite-resumo">
          {phase.lines.map((line) => <li key={line}>{line}</li>)}
        </ul>
        <button type="button" className="btn btn--primary" onClick={flow.restart}>Concluir esteira</button>
      </div>
    );
  }

  const dest = (key: keyof SaidaDestinos, label: string) => (
    <label className="esteira-check convite-destino-check">
      <input type="checkbox" checked={destinos[key]} disabled={running} onChange={(e) => setDestinos((d) => ({ ...d, [key]: e.target.checked }))} />
      <strong>{label}</strong>
    </label>
  );
  const num = (value: number, set: (n: number) => void, min = 0) => (
    <input className="input convite-num" type="number" min={min} value={value} disabled={running}
      onChange={(e) => set(Math.max(min, Number(e.target.value) || 0))} />
  );

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Saída dos convites</h2>
      <p className="esteira-step-intro">
        {total} convite(s) da turma {turmaNome} em {layout.pagina.largura}×{layout.pagina.altura} mm a {layout.pagina.dpi} dpi. Marque quantos destinos quiser — a renderização é feita uma vez só.
      </p>
      <SemAltaAviso itens={semAltaList} />
      <div className="convite-destinos">
        <section className={destinos.pasta ? "convite-destino is-on" : "convite-destino"}>
          {dest("pasta", "Pasta no computador")}
          <div className="convite-destino-corpo">
            <div className="esteira-progress">
              <button type="button" className="btn btn--ghost" disabled={running} onClick={() => void choosePasta()}>
                {pasta ? "Trocar pasta" : "Escolher pasta"}
              </button>
              <span className="esteira-muted" title={pasta ?? undefined}>{pasta ?? "nenhuma pasta escolhida"}</span>
            </div>
            <label className="esteira-field">
              Formato
              <select className="input" value={formato} disabled={running} onChange={(e) => setFormato(e.target.value === "png" ? "png" : "jpg")}>
                <option value="jpg">JPG (menor arquivo)</option>
                <option value="png">PNG (sem perdas, com transparência)</option>
              </select>
            </label>
            {formato === "jpg" && (
              <label className="esteira-slider">
                <span>Qualidade <output>{Math.round(qualidade * 100)}%</output></span>
                <input type="range" min={0.5} max={1} step={0.05} value={qualidade} disabled={running} onChange={(e) => setQualidade(Number(e.target.value))} />
              </label>
            )}
            <p className="esteira-muted">Nome do arquivo: {layout.padraoNomeArquivo || "{indice}-{nome}"} (ajustável no layout).</p>
          </div>
        </section>

        <section className={destinos.pdf ? "convite-destino is-on" : "convite-destino"}>
          {dest("pdf", "PDF de impressão")}
          <div className="convite-destino-corpo">
            <label className="esteira-field">
              Montagem
              <select className="input" value={pdfModo} disabled={running} onChange={(e) => setPdfModo(e.target.value === "pagina" ? "pagina" : "folha")}>
                <option value="pagina">Uma página por convite</option>
                <option value="folha">Vários convites por folha</option>
              </select>
            </label>
            {pdfModo === "folha" && (
              <>
                <div className="convite-linha">
                  <label className="esteira-field">
                    Folha
                    <select className="input" value={pdfFolha} disabled={running} onChange={(e) => setPdfFolha(e.target.value)}>
                      {CONVITE_SHEETS.map((s) => <option key={s.nome} value={s.nome}>{s.nome}</option>)}
                    </select>
                  </label>
                  <label className="esteira-field">Margem (mm){num(pdfMargem, setPdfMargem)}</label>
                  <label className="esteira-field">Espaço entre (mm){num(pdfEspacamento, setPdfEspacamento)}</label>
                </div>
                <label className="esteira-check">
                  <input type="checkbox" checked={pdfMarcasCorte} disabled={running} onChange={(e) => setPdfMarcasCorte(e.target.checked)} />
                  Marcas de corte
                </label>
                <p className="esteira-muted">
                  Cabem {porFolha} convite(s) por folha ({grid.colunas} × {grid.linhas}) — {Math.ceil(total / porFolha)} folha(s).
                </p>
              </>
            )}
          </div>
        </section>

        <section className={destinos.galeria ? "convite-destino is-on" : "convite-destino"}>
          {dest("galeria", "Galeria da turma")}
          <div className="convite-destino-corpo">
            <label className="esteira-field">
              Nome da galeria
              <input className="input" value={galeriaNome} disabled={running} onChange={(e) => setGaleriaNome(e.target.value)} />
            </label>
            <p className="esteira-muted">Cria uma galeria privada da turma e envia os convites pela fila de uploads.</p>
          </div>
        </section>

        <section className={destinos.aprovacao ? "convite-destino is-on" : "convite-destino"}>
          {dest("aprovacao", "Aprovação do formando")}
          <div className="convite-destino-corpo">
            <p className="esteira-muted">
              Antes da gráfica: cada formando recebe só o convite dele no app e responde aprovando, rejeitando ou pedindo alteração com comentário. A resposta aparece no módulo de Aprovações.
            </p>
            <label className="esteira-field">
              Título
              <input className="input" value={titulo} disabled={running} onChange={(e) => setTitulo(e.target.value)} />
            </label>
            <label className="esteira-field">
              Instruções
              <textarea className="input esteira-textarea" value={instrucoes} disabled={running} onChange={(e) => setInstrucoes(e.target.value)} />
            </label>
            <div className="convite-linha">
              <label className="esteira-field">
                Prazo (opcional)
                <input className="input" type="date" value={dataLimite} disabled={running} onChange={(e) => setDataLimite(e.target.value)} />
              </label>
              <label className="esteira-check">
                <input type="checkbox" checked={notificarPush} disabled={running} onChange={(e) => setNotificarPush(e.target.checked)} />
                Avisar por push
              </label>
            </div>
            <p className="esteira-muted">Só entram os convites com formando vinculado — quem veio sem cadastro fica de fora.</p>
          </div>
        </section>

        <section className={destinos.entrega ? "convite-destino is-on" : "convite-destino"}>
          {dest("entrega", "Entrega do formando")}
          <div className="convite-destino-corpo">
            <p className="esteira-muted">
              Coloca o convite na entrega da seleção de cada formando (cria a entrega se ainda não existir). A entrega continua em rascunho até você disponibilizá-la na tela de Entregas.
            </p>
          </div>
        </section>
      </div>
      {phase.kind === "running" && <p className="esteira-muted convite-progresso" role="status">{phase.text}</p>}
      {phase.kind === "erro" && <p className="esteira-error">{phase.text}</p>}
    </div>
  );
}
