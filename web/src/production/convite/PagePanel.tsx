// The page-and-art tab: page size and print settings, the class art with its drop zone and the
// window search, the custom fields, and the output file settings.

import type { Ref } from "react";
import { ColourField, NumberField, Section, SelectField, TextField, Toggle } from "./editorFields";
import { formatOfPage, formatSize, pageHeightForArt, removeArt, turnPage } from "./editorOps";
import { FITS, orientationOf, READY_FORMATS, sanitizeCampoChave } from "./layout";
import type { ConviteCampo, ConviteLayout, ConvitePagina } from "./types";
import { useToast } from "../../ui";

type Props = {
  ref?: Ref<HTMLDivElement>;
  template: ConviteLayout;
  onChange: (layout: ConviteLayout) => void;
  hasArt: boolean;
  dropOver: boolean;
  busy: boolean;
  onPickArt: () => void;
  onPasteArt: () => void;
  onEncaixar: () => void;
};

const CUSTOM = "personalizado";

const CAMADAS = [
  { valor: "fundo", label: "Atrás de tudo (fundo)" },
  { valor: "frente", label: "À frente (moldura vazada)" },
] as const;

export function PagePanel({ ref, template, onChange, hasArt, dropOver, busy, onPickArt, onPasteArt, onEncaixar }: Props) {
  const toast = useToast();
  const { pagina, arte } = template;
  const setPagina = (patch: Partial<ConvitePagina>) => onChange({ ...template, pagina: { ...pagina, ...patch } });
  const setArte = (patch: Partial<ConviteLayout["arte"]>) => onChange({ ...template, arte: { ...arte, ...patch } });
  const setCampos = (campos: ConviteCampo[]) => onChange({ ...template, campos });
  const orientacao = orientationOf(pagina.largura, pagina.altura);
  const format = formatOfPage(pagina);
  const formats = [
    { valor: CUSTOM, label: "Personalizado" },
    ...READY_FORMATS.map((f, i) => ({ valor: String(i), label: `${f.nome} · ${f.largura}×${f.altura} mm` })),
  ];

  const fitPageToArt = () => {
    const altura = pageHeightForArt(template);
    if (altura === null) toast.notify("Escolha uma arte primeiro.", "info");
    else setPagina({ altura });
  };

  return (
    <div className="ce-panel">
      <Section title="Página">
        <div className="ce-field ce-field--wide">
          <span className="ce-label">Orientação</span>
          <div className="ce-segmented" role="group" aria-label="Orientação">
            <button type="button" className={`ce-seg${orientacao === "retrato" ? " is-on" : ""}`} aria-pressed={orientacao === "retrato"} title="Folha em pé (altura maior)" onClick={() => onChange(turnPage(template, "retrato"))}>
              Retrato
            </button>
            <button type="button" className={`ce-seg${orientacao === "paisagem" ? " is-on" : ""}`} aria-pressed={orientacao === "paisagem"} title="Folha deitada (largura maior)" onClick={() => onChange(turnPage(template, "paisagem"))}>
              Paisagem
            </button>
          </div>
        </div>
        <SelectField
          label="Formato pronto"
          value={format >= 0 ? String(format) : CUSTOM}
          options={formats}
          onChange={(v) => {
            const chosen = READY_FORMATS[Number(v)];
            if (v !== CUSTOM && chosen) setPagina(formatSize(chosen, pagina));
          }}
        />
        <div className="ce-grid">
          <NumberField label="Largura" unit="mm" min={10} value={pagina.largura} onChange={(largura) => setPagina({ largura })} />
          <NumberField label="Altura" unit="mm" min={10} value={pagina.altura} onChange={(altura) => setPagina({ altura })} />
          <NumberField label="Resolução" unit="dpi" min={72} max={1200} step={50} title="300 dpi é o padrão de gráfica" value={pagina.dpi} onChange={(dpi) => setPagina({ dpi })} />
          <NumberField label="Sangria" unit="mm" min={0} max={20} step={0.5} title="Margem extra que a gráfica apara depois do corte" value={pagina.sangria} onChange={(sangria) => setPagina({ sangria })} />
        </div>
        <ColourField label="Cor de fundo" value={pagina.fundo} emptied="#ffffff" onChange={(fundo) => setPagina({ fundo: fundo ?? "#ffffff" })} />
        <Toggle label="Marcas de corte no PDF" checked={pagina.marcasCorte} onChange={(marcasCorte) => setPagina({ marcasCorte })} />
      </Section>

      <Section title="Arte da turma">
        <div className="ce-row">
          <button type="button" className="btn btn--ghost" onClick={onPickArt}>
            {hasArt ? "Trocar" : "Escolher"}
          </button>
          <button type="button" className="btn btn--ghost" title="Colar imagem copiada" onClick={onPasteArt}>
            Colar
          </button>
        </div>
        <div ref={ref} className={`ce-dropzone${dropOver ? " is-drop" : ""}`} data-testid="ce-art-zone">
          {hasArt ? (
            <>
              <img className="ce-art-thumb" src={arte.dataUrl ?? arte.url ?? ""} alt="Arte da turma" />
              <div className="ce-art-info">
                <span>
                  {arte.largura} × {arte.altura} px{arte.url ? " · já no servidor" : " · sobe ao salvar"}
                </span>
                <button type="button" className="btn btn--ghost" onClick={() => onChange(removeArt(template))}>
                  Remover arte
                </button>
              </div>
            </>
          ) : (
            <p className="ce-note">
              Arraste aqui o PNG ou JPG do convite desta turma, cole (Ctrl+V) ou use o botão Escolher. A área da foto e os textos você
              monta por cima, com os elementos. PNG com transparência funciona como moldura vazada.
            </p>
          )}
        </div>
        {hasArt ? (
          <>
            <div className="ce-grid">
              <SelectField label="Encaixe" value={arte.encaixe} options={FITS} onChange={(encaixe) => setArte({ encaixe })} />
              <SelectField label="Camada" value={arte.camada} options={CAMADAS} onChange={(camada) => setArte({ camada, ordem: null })} />
              <NumberField label="Opacidade" min={0} max={1} step={0.05} value={arte.opacidade} onChange={(opacidade) => setArte({ opacidade })} />
            </div>
            <p className="ce-note">
              A arte também aparece na lista de camadas, à esquerda: as setas sobem e descem ela na pilha, então dá para deixar a foto por
              baixo e um texto por cima.
            </p>
            <div className="ce-row">
              <button type="button" className="btn btn--ghost" onClick={fitPageToArt}>
                Ajustar a página à proporção da arte
              </button>
              <button
                type="button"
                className="btn btn--primary"
                disabled={busy}
                title="Acha as áreas transparentes do PNG e planta a foto do formando por baixo, preenchendo o recorte"
                onClick={onEncaixar}
              >
                {busy ? "Analisando…" : "Encaixar a foto no vazado"}
              </button>
            </div>
          </>
        ) : null}
      </Section>

      <Section title="Campos personalizados">
        <button
          type="button"
          className="btn btn--ghost"
          onClick={() => setCampos([...template.campos, { chave: `campo_${template.campos.length + 1}`, label: "Novo campo", valor: "" }])}
        >
          + Campo
        </button>
        <p className="ce-note">Viram variáveis que você usa nos textos, iguais às prontas. Ex.: um campo local vira {"{local}"}.</p>
        {template.campos.map((campo, i) => {
          const set = (patch: Partial<ConviteCampo>) => setCampos(template.campos.map((c, j) => (j === i ? { ...c, ...patch } : c)));
          return (
            <div key={i} className="ce-campo">
              <input
                className="input ce-input"
                aria-label="Chave do campo"
                title="Nome da variável (sem chaves)"
                value={campo.chave}
                onChange={(e) => set({ chave: sanitizeCampoChave(e.target.value) })}
              />
              <input
                className="input ce-input"
                aria-label={campo.label}
                placeholder="Valor para esta turma"
                value={campo.valor}
                onChange={(e) => set({ valor: e.target.value })}
              />
              <button type="button" className="icon-btn ce-mini ce-danger" title="Remover campo" onClick={() => setCampos(template.campos.filter((_, j) => j !== i))}>
                ×
              </button>
            </div>
          );
        })}
      </Section>

      <Section title="Arquivo gerado">
        <TextField
          label="Padrão do nome"
          placeholder="{indice}-{nome}"
          title="Aceita as mesmas variáveis dos textos"
          value={template.padraoNomeArquivo}
          onChange={(padraoNomeArquivo) => onChange({ ...template, padraoNomeArquivo })}
        />
        <TextField label="Nome do layout" value={template.nome} onChange={(nome) => onChange({ ...template, nome })} />
        <TextField label="Observações" multiline value={template.descricao} onChange={(descricao) => onChange({ ...template, descricao })} />
      </Section>
    </div>
  );
}
