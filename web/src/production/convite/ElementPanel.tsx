// The element tab: the common box fields of the selected element, then the groups of its kind.

import type { ReactNode } from "react";
import {
  ColourField,
  FilterFields,
  NumberField,
  Section,
  SelectField,
  Segmented,
  ShadowFields,
  TextField,
  Toggle,
} from "./editorFields";
import { round01 } from "./editorGeometry";
import { CLIP_SHAPES, CONVITE_FONTS, FITS, FORMA_SHAPES } from "./layout";
import type {
  ConviteElemento,
  ConviteElementoTipo,
  ConviteLayout,
  FormaElemento,
  FotoElemento,
  ImagemElemento,
  TextoElemento,
} from "./types";
import { CONVITE_VARIABLES } from "./variables";
import { LoadedThumb } from "./LoadedThumb";

const KIND_LABEL: Record<ConviteElementoTipo, string> = { foto: "Foto do formando", texto: "Texto", imagem: "Imagem", forma: "Forma" };

const CAIXAS = [
  { valor: "normal", label: "Como está" },
  { valor: "maiusculas", label: "MAIÚSCULAS" },
  { valor: "minusculas", label: "minúsculas" },
  { valor: "capitalizado", label: "Nomes Próprios" },
] as const;

const HORIZONTAL = [
  { valor: "esquerda", label: "Esquerda" },
  { valor: "centro", label: "Centro" },
  { valor: "direita", label: "Direita" },
] as const;

const VERTICAL = [
  { valor: "topo", label: "Topo" },
  { valor: "meio", label: "Meio" },
  { valor: "base", label: "Base" },
] as const;

export type ImageSource = "arquivo" | "area";

type Props = {
  template: ConviteLayout;
  element: ConviteElemento | null;
  onPatch: (patch: Partial<ConviteElemento>) => void;
  /** Fetches an image for a field from the dialog or the clipboard, then applies it. */
  onImage: (from: ImageSource, apply: (dataUrl: string) => void) => void;
};

export function ElementPanel({ template, element, onPatch, onImage }: Props) {
  if (!element) {
    return <p className="ce-note">Selecione um elemento no palco ou na lista de camadas para editar as propriedades.</p>;
  }
  const { pagina } = template;
  return (
    <div className="ce-panel">
      <Section title={`${KIND_LABEL[element.tipo]} · ${element.nome}`}>
        <TextField label="Nome da camada" value={element.nome} onChange={(nome) => onPatch({ nome })} />
        <div className="ce-grid">
          <NumberField label="X" unit="mm" step={0.5} value={element.x} onChange={(x) => onPatch({ x })} />
          <NumberField label="Y" unit="mm" step={0.5} value={element.y} onChange={(y) => onPatch({ y })} />
          <NumberField label="Largura" unit="mm" min={1} step={0.5} value={element.largura} onChange={(largura) => onPatch({ largura })} />
          <NumberField label="Altura" unit="mm" min={1} step={0.5} value={element.altura} onChange={(altura) => onPatch({ altura })} />
          <NumberField label="Rotação" unit="°" min={-180} max={180} value={element.rotacao} onChange={(rotacao) => onPatch({ rotacao })} />
          <NumberField label="Opacidade" min={0} max={1} step={0.05} value={element.opacidade} onChange={(opacidade) => onPatch({ opacidade })} />
        </div>
        <div className="ce-row">
          <button type="button" className="btn btn--ghost" title="Centralizar na horizontal" onClick={() => onPatch({ x: round01((pagina.largura - element.largura) / 2) })}>
            Centralizar ↔
          </button>
          <button type="button" className="btn btn--ghost" title="Centralizar na vertical" onClick={() => onPatch({ y: round01((pagina.altura - element.altura) / 2) })}>
            Centralizar ↕
          </button>
        </div>
        <div className="ce-row">
          <Toggle label="Visível" checked={element.visivel} onChange={(visivel) => onPatch({ visivel })} />
          <Toggle label="Travado" checked={element.travado} onChange={(travado) => onPatch({ travado })} />
        </div>
      </Section>
      {element.tipo === "foto" ? <PhotoGroups element={element} onPatch={onPatch} onImage={onImage} /> : null}
      {element.tipo === "texto" ? <TextGroups template={template} element={element} onPatch={onPatch} /> : null}
      {element.tipo === "imagem" ? <ImageGroups element={element} onPatch={onPatch} onImage={onImage} /> : null}
      {element.tipo === "forma" ? <ShapeGroups element={element} onPatch={onPatch} /> : null}
    </div>
  );
}

type Of<E> = { element: E; onPatch: (patch: Partial<E>) => void };

function RadiusIfRounded({ forma, raio, label, onPatch }: { forma: string; raio: number; label: string; onPatch: (p: { raio: number }) => void }) {
  return forma === "arredondado" ? (
    <NumberField label={label} unit="mm" min={0} step={0.5} value={raio} onChange={(r) => onPatch({ raio: r })} />
  ) : null;
}

type BorderAndShadowProps = {
  element: Pick<FotoElemento | FormaElemento, "borda" | "sombra">;
  onPatch: (patch: Partial<Pick<FotoElemento, "borda" | "sombra">>) => void;
};

function BorderAndShadow({ element, onPatch }: BorderAndShadowProps) {
  return (
    <Section title="Borda e sombra">
      <div className="ce-grid">
        <NumberField label="Borda" unit="mm" min={0} step={0.1} value={element.borda.largura} onChange={(largura) => onPatch({ borda: { ...element.borda, largura } })} />
        <ColourField label="Cor da borda" value={element.borda.cor} emptied="#000000" onChange={(cor) => onPatch({ borda: { ...element.borda, cor: cor ?? "#000000" } })} />
      </div>
      <ShadowFields value={element.sombra} onChange={(sombra) => onPatch({ sombra })} />
    </Section>
  );
}

function ImagePicker(props: { label: string; chosen: string | null; onImage: Props["onImage"]; onSet: (url: string | null) => void; removeLabel: string; none: ReactNode; replace?: boolean }) {
  return (
    <>
      <div className="ce-row">
        <button type="button" className="btn btn--ghost" onClick={() => props.onImage("arquivo", props.onSet)}>
          {props.replace && props.chosen ? "Trocar" : "Escolher"}
        </button>
        <button type="button" className="btn btn--ghost" onClick={() => props.onImage("area", props.onSet)}>
          Colar
        </button>
      </div>
      {props.chosen ? (
        <div className="ce-thumb-row">
          <LoadedThumb className="ce-thumb" source={props.chosen} label={props.label} width={128} height={128} />
          <button type="button" className="btn btn--ghost" onClick={() => props.onSet(null)}>
            {props.removeLabel}
          </button>
        </div>
      ) : (
        <p className="ce-note">{props.none}</p>
      )}
    </>
  );
}

function PhotoGroups({ element, onPatch, onImage }: Of<FotoElemento> & { onImage: Props["onImage"] }) {
  return (
    <>
      <Section title="Foto">
        <div className="ce-grid">
          <NumberField
            label="Qual foto do formando"
            min={1}
            max={6}
            title="1 = a primeira foto marcada como convite; 2 = a segunda, e assim por diante"
            value={element.indiceFoto + 1}
            onChange={(n) => onPatch({ indiceFoto: Math.max(0, Math.round(n) - 1) })}
          />
          <SelectField label="Encaixe" value={element.encaixe} options={FITS} onChange={(encaixe) => onPatch({ encaixe })} />
          <SelectField label="Recorte" value={element.forma} options={CLIP_SHAPES} onChange={(forma) => onPatch({ forma })} />
          <RadiusIfRounded forma={element.forma} raio={element.raio} label="Raio dos cantos" onPatch={onPatch} />
        </div>
        <Toggle label="Espelhar horizontalmente" checked={element.espelhar} onChange={(espelhar) => onPatch({ espelhar })} />
      </Section>
      <Section title="Enquadramento padrão">
        <p className="ce-note">Vale para todos os formandos. Na etapa de Provas dá para ajustar caso a caso.</p>
        <div className="ce-grid">
          <NumberField label="Zoom" min={0.2} max={4} step={0.05} value={element.zoom} onChange={(zoom) => onPatch({ zoom })} />
          <NumberField label="Deslocar ↔" min={-1} max={1} step={0.05} value={element.offsetX} onChange={(offsetX) => onPatch({ offsetX })} />
          <NumberField label="Deslocar ↕" min={-1} max={1} step={0.05} value={element.offsetY} onChange={(offsetY) => onPatch({ offsetY })} />
        </div>
      </Section>
      <Section title="Máscara (PNG com transparência)">
        <ImagePicker
          label="Máscara"
          chosen={element.mascaraUrl}
          onImage={onImage}
          onSet={(mascaraUrl) => onPatch({ mascaraUrl })}
          removeLabel="Remover máscara"
          none="Opcional. A foto fica visível só onde a máscara for opaca — útil para recortes fora do comum (coração, brasão, pincelada)."
        />
      </Section>
      <BorderAndShadow element={element} onPatch={onPatch} />
      <FilterFields value={element.filtro} onChange={(filtro) => onPatch({ filtro })} />
    </>
  );
}

function TextGroups({ template, element, onPatch }: Of<TextoElemento> & { template: ConviteLayout }) {
  const names = [...CONVITE_VARIABLES.map((v) => v.nome), ...template.campos.map((c) => c.chave)].filter(
    (name, i, all) => all.indexOf(name) === i,
  );
  const known = CONVITE_FONTS.some((f) => f.valor === element.fonte);
  const fonts = known ? CONVITE_FONTS.map((f) => ({ valor: f.valor, label: f.label })) : [...CONVITE_FONTS.map((f) => ({ valor: f.valor, label: f.label })), { valor: element.fonte, label: element.fonte }];
  return (
    <>
      <Section title="Conteúdo">
        <TextField
          label="Texto"
          multiline
          title="Use {variavel} para trocar pelo dado de cada formando"
          value={element.texto}
          onChange={(texto) => onPatch({ texto })}
        />
        <div className="ce-chips">
          {names.map((name) => (
            <button key={name} type="button" className="ce-chip" title={`Inserir {${name}}`} onClick={() => onPatch({ texto: `${element.texto}{${name}}` })}>
              {`{${name}}`}
            </button>
          ))}
        </div>
        <SelectField label="Caixa" value={element.caixa} options={CAIXAS} onChange={(caixa) => onPatch({ caixa })} />
      </Section>
      <Section title="Tipografia">
        <SelectField label="Fonte" value={element.fonte} options={fonts} onChange={(fonte) => onPatch({ fonte })} />
        <TextField
          label="Fonte personalizada (CSS)"
          title="Você pode digitar qualquer família instalada no computador"
          value={element.fonte}
          onChange={(fonte) => onPatch({ fonte })}
        />
        <div className="ce-grid">
          <NumberField label="Tamanho" unit="pt" min={2} step={0.5} value={element.tamanho} onChange={(tamanho) => onPatch({ tamanho })} />
          <NumberField label="Peso" min={100} max={900} step={100} value={element.peso} onChange={(peso) => onPatch({ peso: Math.round(peso / 100) * 100 })} />
          <NumberField label="Entrelinha" min={0.6} max={3} step={0.05} value={element.alturaLinha} onChange={(alturaLinha) => onPatch({ alturaLinha })} />
          <NumberField label="Espaçamento" unit="pt" min={-5} max={20} step={0.5} value={element.espacamento} onChange={(espacamento) => onPatch({ espacamento })} />
        </div>
        <div className="ce-row">
          <Toggle label="Itálico" checked={element.italico} onChange={(italico) => onPatch({ italico })} />
          <Toggle label="Sublinhado" checked={element.sublinhado} onChange={(sublinhado) => onPatch({ sublinhado })} />
        </div>
        <ColourField label="Cor" value={element.cor} emptied="#000000" onChange={(cor) => onPatch({ cor: cor ?? "#000000" })} />
      </Section>
      <Section title="Alinhamento e ajuste">
        <Segmented label="Horizontal" value={element.alinhamento} options={HORIZONTAL} onChange={(alinhamento) => onPatch({ alinhamento })} />
        <Segmented label="Vertical" value={element.alinhamentoVertical} options={VERTICAL} onChange={(alinhamentoVertical) => onPatch({ alinhamentoVertical })} />
        <Toggle label="Quebrar linha automaticamente" checked={element.quebrar} onChange={(quebrar) => onPatch({ quebrar })} />
        <Toggle
          label="Encolher para caber na caixa"
          title="Nomes longos diminuem sozinhos em vez de estourar o layout"
          checked={element.autoAjuste}
          onChange={(autoAjuste) => onPatch({ autoAjuste })}
        />
      </Section>
      <Section title="Acabamento">
        <div className="ce-grid">
          <ColourField label="Fundo da caixa" value={element.fundo} emptied={null} onChange={(fundo) => onPatch({ fundo })} />
          {element.fundo !== null ? (
            <NumberField label="Raio do fundo" unit="mm" min={0} step={0.5} value={element.fundoRaio} onChange={(fundoRaio) => onPatch({ fundoRaio })} />
          ) : null}
          <NumberField label="Contorno" unit="mm" min={0} step={0.1} value={element.contorno.largura} onChange={(largura) => onPatch({ contorno: { ...element.contorno, largura } })} />
          <ColourField label="Cor do contorno" value={element.contorno.cor} emptied="#000000" onChange={(cor) => onPatch({ contorno: { ...element.contorno, cor: cor ?? "#000000" } })} />
        </div>
        <ShadowFields value={element.sombra} onChange={(sombra) => onPatch({ sombra })} />
      </Section>
    </>
  );
}

function ImageGroups({ element, onPatch, onImage }: Of<ImagemElemento> & { onImage: Props["onImage"] }) {
  return (
    <>
      <Section title="Imagem">
        <ImagePicker
          label="Imagem"
          chosen={element.fonte}
          replace
          onImage={onImage}
          onSet={(fonte) => onPatch({ fonte })}
          removeLabel="Remover"
          none="Logo, brasão, assinatura: qualquer PNG/JPG do computador. Dá para arrastar o arquivo direto no palco ou colar com Ctrl+V."
        />
        <div className="ce-grid">
          <SelectField label="Encaixe" value={element.encaixe} options={FITS} onChange={(encaixe) => onPatch({ encaixe })} />
          <SelectField label="Recorte" value={element.forma} options={CLIP_SHAPES} onChange={(forma) => onPatch({ forma })} />
          <RadiusIfRounded forma={element.forma} raio={element.raio} label="Raio" onPatch={onPatch} />
        </div>
      </Section>
      <FilterFields value={element.filtro} onChange={(filtro) => onPatch({ filtro })} />
      <Section title="Sombra">
        <ShadowFields value={element.sombra} onChange={(sombra) => onPatch({ sombra })} />
      </Section>
    </>
  );
}

function ShapeGroups({ element, onPatch }: Of<FormaElemento>) {
  return (
    <>
      <Section title="Forma">
        <div className="ce-grid">
          <SelectField label="Tipo" value={element.forma} options={FORMA_SHAPES} onChange={(forma) => onPatch({ forma })} />
          <ColourField label="Cor" value={element.cor} emptied="#000000" onChange={(cor) => onPatch({ cor: cor ?? "#000000" })} />
          <RadiusIfRounded forma={element.forma} raio={element.raio} label="Raio" onPatch={onPatch} />
        </div>
      </Section>
      <BorderAndShadow element={element} onPatch={onPatch} />
    </>
  );
}
