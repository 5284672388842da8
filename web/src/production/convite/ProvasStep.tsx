// The proofs of the invitation flow: every included graduate's invitation as a small preview, with
// a window to adjust one graduate's photo framing and texts before the batch goes out.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Modal } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { ConvitePreview } from "./ConvitePreview";
import { useLocalPhotos } from "./localPhotos";
import { useConviteServices } from "./services";
import type { ConviteItem, ConviteLayout, Enquadramento, FotoElemento } from "./types";
import { CONVITE_VARIABLES } from "./variables";
import "./saida.css";

/** The flow's rows as invitation rows. */
export const conviteItensOf = (itens: readonly unknown[]): ConviteItem[] => itens as ConviteItem[];

/** The flow's layout read from the local layout store: undefined while loading, null when missing. */
export function useFlowLayout(): ConviteLayout | null | undefined {
  const { state, tenant } = useEsteiraFlow();
  const { layouts } = useConviteServices();
  const layoutId = state.convite.layoutId;
  const turmaId = state.convite.codigoTurmaId;
  const [found, setFound] = useState<{ key: string; layout: ConviteLayout | null } | null>(null);
  const key = `${tenant}:${layoutId ?? ""}`;
  useEffect(() => {
    let live = true;
    if (layoutId == null) return;
    // A layout opened from the server list without changes may not be stored on this computer
    // yet: the class's list (the store's own, offline too) has it.
    const find = async () =>
      (await layouts.getLocalLayout(tenant, String(layoutId))) ??
      (await layouts.listLayouts(tenant, turmaId)).layouts.find((l) => l.id === String(layoutId)) ??
      null;
    find().then(
      (layout) => live && setFound({ key, layout }),
      () => live && setFound({ key, layout: null }),
    );
    return () => {
      live = false;
    };
  }, [layouts, tenant, layoutId, turmaId, key]);
  if (layoutId == null) return null;
  return found?.key === key ? found.layout : undefined;
}

/**
 * A row whose main photo has neither a local file nor an original: it prints from the thumbnail.
 * A local file that cannot be read (`indisponiveis`) is no photo at all.
 */
export const semAlta = (item: ConviteItem, indisponiveis: ReadonlySet<string> = new Set()) => {
  const main = item.fotos[0];
  if (main?.localPath && indisponiveis.has(main.localPath)) return true;
  return !main || (!main.localPath && !main.url);
};

/** The warning for the rows that print without a photo in high resolution. */
export function SemAltaAviso({ itens }: { itens: readonly ConviteItem[] }) {
  if (itens.length === 0) return null;
  return (
    <p className="esteira-pill esteira-pill--warn convite-aviso" title={itens.map((i) => i.formandoNome).join(", ")}>
      {itens.length} convite(s) sem foto em alta. Só existe miniatura para esses formandos e a impressão sai com pouca resolução. Volte em Formandos e escolha outra foto, ou aponte o arquivo original do computador.
    </p>
  );
}

const ajustado = (item: ConviteItem) => Object.keys(item.enquadramento ?? {}).length > 0 || Object.keys(item.overrides ?? {}).length > 0;

/** The distinct variable names of the layout's texts, lower-cased, in order of appearance. */
export function textVariables(layout: ConviteLayout): string[] {
  const names = new Set<string>();
  for (const el of layout.elementos) {
    if (el.tipo !== "texto") continue;
    for (const match of el.texto.matchAll(/\{([A-Za-z0-9_]+)\}/g)) names.add(match[1]!.toLowerCase());
  }
  return [...names];
}

function variableLabel(layout: ConviteLayout, nome: string): string {
  const label = CONVITE_VARIABLES.find((v) => v.nome === nome)?.label ?? layout.campos.find((c) => c.chave === nome)?.label ?? nome;
  return `${label} · ${nome}`;
}

export function LayoutMissing({ text }: { text: string }) {
  return (
    <div className="esteira-step-body">
      <div className="esteira-empty">
        <strong>Layout não encontrado</strong>
        <span>{text}</span>
      </div>
    </div>
  );
}

/** Renders its children only once they come near the visible part of the list. */
function WhenVisible({ children, placeholder }: { children: ReactNode; placeholder: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [seen, setSeen] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (seen || !ref.current) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setSeen(true);
    }, { rootMargin: "400px" });
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [seen]);
  return <div ref={ref} className="convite-prova-canvas">{seen ? children : placeholder}</div>;
}

export function ProvasStep() {
  const { state, update } = useEsteiraFlow();
  const layout = useFlowLayout();
  const [busca, setBusca] = useState("");
  const [alta, setAlta] = useState(true);
  const [ajustandoId, setAjustandoId] = useState<string | null>(null);

  const itens = conviteItensOf(state.convite.itens);
  const incluidos = useMemo(() => itens.filter((i) => i.incluir !== false), [itens]);
  const total = incluidos.length;
  const termo = busca.trim().toLowerCase();
  const listados = incluidos
    .map((item, indice) => ({ item, indice }))
    .filter(({ item }) => !termo || item.formandoNome.toLowerCase().includes(termo));
  // The files picked on this computer are allowed again (after a restart) before any proof draws.
  const locais = useLocalPhotos(incluidos);
  const semAltaList = incluidos.filter((i) => semAlta(i, locais.indisponiveis));
  const algumAjuste = itens.some(ajustado);

  const updateItem = (id: string, change: (item: ConviteItem) => ConviteItem) =>
    update((s) => ({
      ...s,
      convite: { ...s.convite, itens: s.convite.itens.map((i) => ((i as ConviteItem).id === id ? change(i as ConviteItem) : i)) },
    }));

  const limparTudo = () =>
    update((s) => ({ ...s, convite: { ...s.convite, itens: s.convite.itens.map((i) => ({ ...i, enquadramento: {}, overrides: {} })) } }));

  const nav = useMemo(
    () => ({
      back: () => update((s) => ({ ...s, step: "layout" })),
      primary: {
        label: `Gerar ${total} convite(s)`,
        disabled: !layout || total === 0,
        onClick: () => update((s) => ({ ...s, step: "saida" })),
      },
    }),
    [layout, total, update],
  );
  useEsteiraNav(nav);

  if (layout === undefined) return <div className="esteira-step-body"><p className="esteira-muted">Carregando o layout…</p></div>;
  if (!layout) return <LayoutMissing text="Volte à etapa anterior e escolha (ou salve) o layout da turma." />;

  const ajustando = incluidos.find((i) => i.id === ajustandoId) ?? null;

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Provas dos convites</h2>
      <p className="esteira-step-intro">
        {total} convite(s) montados com o layout {layout.nome}. Clique em um card para ajustar o enquadramento da foto ou os textos daquele formando.
      </p>
      <div className="convite-toolbar">
        <input className="input esteira-search" type="search" placeholder="Buscar formando…" value={busca} onChange={(e) => setBusca(e.target.value)} />
        <button type="button" className={alta ? "convite-chip is-active" : "convite-chip"} aria-pressed={alta} onClick={() => setAlta((a) => !a)}
          title={alta
            ? "As provas estão usando a foto em alta (o mesmo arquivo da gráfica). Desligue se a turma for grande e a lista ficar lenta."
            : "As provas estão usando a miniatura — mais rápido, mas não mostra a qualidade real."}>
          {alta ? "Provas em alta" : "Provas rápidas"}
        </button>
        {algumAjuste && (
          <button type="button" className="btn btn--ghost" title="Volta todos os convites ao enquadramento e aos textos do layout" onClick={limparTudo}>
            Limpar todos os ajustes
          </button>
        )}
      </div>
      <SemAltaAviso itens={semAltaList} />
      <div className="convite-provas">
        {locais.ready && listados.map(({ item, indice }) => (
          <button key={item.id} type="button" className="convite-prova" title="Ajustar este convite" onClick={() => setAjustandoId(item.id)}>
            <WhenVisible placeholder={<span className="convite-prova-vazio" />}>
              <ConvitePreview template={layout} item={item} indice={indice} total={total} maxPx={260} alta={alta} />
            </WhenVisible>
            <span className="convite-prova-nome">{item.formandoNome}</span>
            <span className="convite-prova-marcas">
              {semAlta(item, locais.indisponiveis) && <span className="esteira-pill esteira-pill--warn" title="Sem foto em alta: a impressão sai com pouca resolução">sem alta</span>}
              {ajustado(item) && <span className="esteira-pill" title="Este convite tem ajustes próprios">ajustado</span>}
            </span>
          </button>
        ))}
      </div>
      {ajustando && layout && (
        <AjusteModal
          layout={layout}
          item={ajustando}
          indice={incluidos.indexOf(ajustando)}
          total={total}
          onChange={(change) => updateItem(ajustando.id, change)}
          onClose={() => setAjustandoId(null)}
        />
      )}
    </div>
  );
}

type AjusteProps = {
  layout: ConviteLayout;
  item: ConviteItem;
  indice: number;
  total: number;
  onChange(change: (item: ConviteItem) => ConviteItem): void;
  onClose(): void;
};

function AjusteModal({ layout, item, indice, total, onChange, onClose }: AjusteProps) {
  const fotos = layout.elementos.filter((el): el is FotoElemento => el.tipo === "foto");
  const variaveis = textVariables(layout);

  const setFraming = (el: FotoElemento, patch: Partial<Enquadramento>) =>
    onChange((i) => {
      const current = i.enquadramento?.[el.id] ?? { zoom: el.zoom, offsetX: el.offsetX, offsetY: el.offsetY };
      return { ...i, enquadramento: { ...i.enquadramento, [el.id]: { ...current, ...patch } } };
    });
  const resetFraming = (el: FotoElemento) =>
    onChange((i) => {
      const { [el.id]: _gone, ...rest } = i.enquadramento ?? {};
      return { ...i, enquadramento: rest };
    });
  const setOverride = (nome: string, value: string) =>
    onChange((i) => {
      const { [nome]: _old, ...rest } = i.overrides ?? {};
      return { ...i, overrides: value.trim() ? { ...rest, [nome]: value } : rest };
    });

  return (
    <Modal title={item.formandoNome} onClose={onClose} className="convite-ajuste"
      foot={<button type="button" className="btn btn--primary" onClick={onClose}>Concluir ajuste</button>}>
      <div className="convite-ajuste-corpo">
        <ConvitePreview template={layout} item={item} indice={indice} total={total} maxPx={420} alta />
        <div className="convite-ajuste-campos">
          {fotos.map((el) => {
            const framing = item.enquadramento?.[el.id] ?? { zoom: el.zoom, offsetX: el.offsetX, offsetY: el.offsetY };
            const foto = item.fotos[el.indiceFoto];
            return (
              <section key={el.id} className="convite-ajuste-secao">
                <header>
                  <strong>{el.nome}</strong>
                  <button type="button" className="btn btn--ghost" onClick={() => resetFraming(el)}>Voltar ao enquadramento do layout</button>
                </header>
                <p className="esteira-muted">
                  {foto ? foto.nomeArquivo : `Este formando não tem a ${el.indiceFoto + 1}ª foto de convite — o slot sai vazio.`}
                </p>
                <Slider label="Zoom" min={0.3} max={3} step={0.01} value={framing.zoom} shown={`${Math.round(framing.zoom * 100)}%`}
                  onChange={(zoom) => setFraming(el, { zoom })} />
                <Slider label="Horizontal" min={-1} max={1} step={0.01} value={framing.offsetX} shown={framing.offsetX.toFixed(2)}
                  onChange={(offsetX) => setFraming(el, { offsetX })} />
                <Slider label="Vertical" min={-1} max={1} step={0.01} value={framing.offsetY} shown={framing.offsetY.toFixed(2)}
                  onChange={(offsetY) => setFraming(el, { offsetY })} />
              </section>
            );
          })}
          {variaveis.length > 0 && (
            <section className="convite-ajuste-secao">
              <header><strong>Textos deste formando</strong></header>
              <p className="esteira-muted">Em branco = usa o valor normal. O que você digitar vale só para este convite.</p>
              {variaveis.map((nome) => (
                <label key={nome} className="esteira-field">
                  {variableLabel(layout, nome)}
                  <input className="input" placeholder="valor padrão" value={item.overrides?.[nome] ?? ""} onChange={(e) => setOverride(nome, e.target.value)} />
                </label>
              ))}
            </section>
          )}
        </div>
      </div>
    </Modal>
  );
}

type SliderProps = { label: string; min: number; max: number; step: number; value: number; shown: string; onChange(value: number): void };

function Slider({ label, min, max, step, value, shown, onChange }: SliderProps) {
  return (
    <label className="esteira-slider">
      <span>{label} <output>{shown}</output></span>
      <input type="range" min={min} max={max} step={step} value={value} onChange={(e) => onChange(Number(e.target.value))} />
    </label>
  );
}
