// Building, normalising and rearranging invitation layouts. Layouts come back from the server, from
// local storage and from imported files written by older or foreign versions, so every reader goes
// through normalizeLayout and the rest of the code may trust the shape.

import type {
  ClipShape,
  ConviteArte,
  ConviteBorda,
  ConviteCampo,
  ConviteElemento,
  ConviteElementoTipo,
  ConviteFiltro,
  ConviteLayout,
  ConvitePagina,
  ConviteSombra,
  ConviteTurmaRef,
  ElementoDe,
  Encaixe,
  FormaShape,
  Orientacao,
} from "./types";

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

/** "{prefix}_" + the time in base 36 + six random base-36 characters. */
export function newConviteId(prefix: string): string {
  let random = "";
  for (let i = 0; i < 6; i++) random += BASE36[Math.floor(Math.random() * 36)];
  return `${prefix}_${Date.now().toString(36)}${random}`;
}

export const READY_FORMATS: ReadonlyArray<{ nome: string; largura: number; altura: number }> = [
  { nome: "Convite 10×15", largura: 100, altura: 150 },
  { nome: "Convite 13×18", largura: 130, altura: 180 },
  { nome: "Convite 15×21 (A5)", largura: 148, altura: 210 },
  { nome: "Quadrado 15×15", largura: 150, altura: 150 },
  { nome: "Cartão 9×5", largura: 90, altura: 50 },
  { nome: "A4", largura: 210, altura: 297 },
  { nome: "A6", largura: 105, altura: 148 },
];

export const DEFAULT_FONTE = "Georgia, 'Times New Roman', serif";

/** The families offered in the editor; any other family may be typed. */
export const CONVITE_FONTS: ReadonlyArray<{ label: string; valor: string }> = [
  { label: "Georgia (serifada)", valor: DEFAULT_FONTE },
  { label: "Times New Roman", valor: "'Times New Roman', Times, serif" },
  { label: "Playfair / Didot", valor: "'Playfair Display', Didot, 'Bodoni MT', serif" },
  { label: "Garamond", valor: "Garamond, 'EB Garamond', serif" },
  { label: "Helvetica / Arial", valor: "Helvetica, Arial, sans-serif" },
  { label: "Avenir / Futura", valor: "Avenir, 'Avenir Next', Futura, sans-serif" },
  { label: "Verdana", valor: "Verdana, Geneva, sans-serif" },
  { label: "Courier (máquina)", valor: "'Courier New', Courier, monospace" },
  { label: "Cursiva (script)", valor: "'Snell Roundhand', 'Brush Script MT', cursive" },
];

export const CLIP_SHAPES: ReadonlyArray<{ valor: ClipShape; label: string }> = [
  { valor: "retangulo", label: "Retângulo" },
  { valor: "arredondado", label: "Cantos arredondados" },
  { valor: "circulo", label: "Círculo" },
  { valor: "elipse", label: "Elipse" },
  { valor: "losango", label: "Losango" },
  { valor: "arco", label: "Arco (topo redondo)" },
];

/** Shape elements: the clip shapes and a horizontal line. */
export const FORMA_SHAPES: ReadonlyArray<{ valor: FormaShape; label: string }> = [
  ...CLIP_SHAPES,
  { valor: "linha", label: "Linha" },
];

export const FITS: ReadonlyArray<{ valor: Encaixe; label: string }> = [
  { valor: "cover", label: "Preencher (corta o excesso)" },
  { valor: "contain", label: "Caber inteira" },
  { valor: "esticar", label: "Esticar" },
];

export const mmToPx = (mm: number, dpi: number): number => (mm * dpi) / 25.4;
export const ptToPx = (pt: number, dpi: number): number => (pt * dpi) / 72;

export const orientationOf = (largura: number, altura: number): Orientacao => (largura > altura ? "paisagem" : "retrato");

/** The page turned to an orientation (width and height swapped when it is in the other one). */
export function withOrientation(pagina: ConvitePagina, orientacao: Orientacao): ConvitePagina {
  if (orientationOf(pagina.largura, pagina.altura) === orientacao) return pagina;
  return { ...pagina, largura: pagina.altura, altura: pagina.largura };
}

// ---- defaults

const nowIso = () => new Date().toISOString();

export const defaultSombra = (): ConviteSombra => ({ ativa: false, x: 0, y: 1, desfoque: 2, cor: "rgba(0,0,0,0.35)" });
export const defaultFiltro = (): ConviteFiltro => ({ brilho: 1, contraste: 1, saturacao: 1, sepia: 0, desfoque: 0 });

export const defaultPagina = (): ConvitePagina => ({
  largura: 100, altura: 150, dpi: 300, sangria: 0, fundo: "#ffffff", marcasCorte: false,
});

export const defaultArte = (): ConviteArte => ({
  url: null, dataUrl: null, s3Key: null, largura: 0, altura: 0, encaixe: "cover", opacidade: 1, camada: "fundo", ordem: null,
});

export const defaultCampos = (): ConviteCampo[] => [
  { chave: "data_evento", label: "Data do evento", valor: "" },
  { chave: "local", label: "Local", valor: "" },
  { chave: "horario", label: "Horário", valor: "" },
];

const baseOf = (tipo: ConviteElementoTipo, nome: string) => ({
  id: newConviteId(tipo), nome, x: 10, y: 10, largura: 50, altura: 50, rotacao: 0, opacidade: 1, visivel: true, travado: false,
});

const fotoNome = (indiceFoto: number) => (indiceFoto === 0 ? "Foto do formando" : `Foto ${indiceFoto + 1}`);

function elementDefaults<T extends ConviteElementoTipo>(tipo: T, indiceFoto = 0): ElementoDe<T> {
  const el: ConviteElemento = (() => {
    switch (tipo) {
      case "foto":
        return {
          ...baseOf("foto", fotoNome(indiceFoto)), tipo: "foto", indiceFoto, encaixe: "cover", forma: "retangulo", raio: 0,
          borda: { largura: 0, cor: "#ffffff" }, sombra: defaultSombra(), filtro: defaultFiltro(), espelhar: false,
          zoom: 1, offsetX: 0, offsetY: 0, mascaraUrl: null,
        };
      case "texto":
        return {
          ...baseOf("texto", "Texto"), largura: 70, altura: 12, tipo: "texto", texto: "{nome}", fonte: DEFAULT_FONTE,
          tamanho: 14, peso: 400, italico: false, sublinhado: false, cor: "#1a1a1a", alinhamento: "centro",
          alinhamentoVertical: "meio", alturaLinha: 1.2, espacamento: 0, caixa: "normal", autoAjuste: true, quebrar: true,
          contorno: { largura: 0, cor: "#000000" }, sombra: defaultSombra(), fundo: null, fundoRaio: 0,
        };
      case "imagem":
        return {
          ...baseOf("imagem", "Imagem"), tipo: "imagem", fonte: null, encaixe: "contain", forma: "retangulo", raio: 0,
          filtro: defaultFiltro(), sombra: defaultSombra(),
        };
      default:
        return {
          ...baseOf("forma", "Forma"), tipo: "forma", forma: "retangulo", cor: "#d4af37", raio: 0,
          borda: { largura: 0, cor: "#000000" }, sombra: defaultSombra(),
        };
    }
  })();
  return el as ElementoDe<T>;
}

/** A new element of a kind with its defaults, then the given fields (a new id unless one is given). */
export function newElement<T extends ConviteElementoTipo>(tipo: T, extras: Partial<ElementoDe<T>> = {}): ElementoDe<T> {
  const indiceFoto = typeof (extras as { indiceFoto?: unknown }).indiceFoto === "number" ? (extras as { indiceFoto: number }).indiceFoto : 0;
  return { ...elementDefaults(tipo, indiceFoto), ...extras, tipo } as ElementoDe<T>;
}

const defaultNome = (turma: ConviteTurmaRef | null) =>
  turma ? `Convite ${turma.nome || `Turma ${turma.id}`}` : "Novo layout de convite";

/** A new layout: the class's when given, else a company model. */
export function defaultConviteLayout(turma: ConviteTurmaRef | null): ConviteLayout {
  return {
    version: 1,
    id: newConviteId("tpl"),
    serverId: null,
    nome: defaultNome(turma),
    descricao: "",
    codigoTurmaId: turma ? turma.id : null,
    turmaNome: turma ? turma.nome : null,
    pagina: defaultPagina(),
    arte: defaultArte(),
    elementos: [
      newElement("foto", { x: 10, y: 10, largura: 80, altura: 100, forma: "arredondado", raio: 3 }),
      newElement("texto", { nome: "Nome", texto: "{nome_convite}", x: 10, y: 116, largura: 80, altura: 14, tamanho: 18, caixa: "capitalizado" }),
      newElement("texto", {
        nome: "Turma", texto: "{turma}", x: 10, y: 131, largura: 80, altura: 8, tamanho: 10, cor: "#6b6b6b", caixa: "maiusculas", espacamento: 1.5,
      }),
    ],
    campos: defaultCampos(),
    padraoNomeArquivo: "{indice}-{nome}",
    atualizadoEm: nowIso(),
  };
}

// ---- normalising

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown, d: number): number => (typeof v === "number" && Number.isFinite(v) ? v : d);
const numOrNull = (v: unknown, d: number | null): number | null =>
  v === null ? null : typeof v === "number" && Number.isFinite(v) ? v : d;
const bool = (v: unknown, d: boolean): boolean => (typeof v === "boolean" ? v : d);
/** A text; empty texts fall back where a default exists. */
const text = (v: unknown, d: string): string => (typeof v === "string" && (v !== "" || d === "") ? v : d);
const textOrNull = (v: unknown, d: string | null): string | null =>
  v === null ? null : typeof v === "string" && v !== "" ? v : d;
const oneOf = <T extends string>(v: unknown, values: readonly T[], d: T): T => (values.includes(v as T) ? (v as T) : d);

const CLIPS: readonly ClipShape[] = CLIP_SHAPES.map((s) => s.valor);
const FORMAS: readonly FormaShape[] = FORMA_SHAPES.map((s) => s.valor);
const ENCAIXES: readonly Encaixe[] = FITS.map((f) => f.valor);

const sombraOf = (v: unknown): ConviteSombra => {
  const d = defaultSombra();
  if (!isObj(v)) return d;
  return { ativa: bool(v.ativa, d.ativa), x: num(v.x, d.x), y: num(v.y, d.y), desfoque: num(v.desfoque, d.desfoque), cor: text(v.cor, d.cor) };
};

const filtroOf = (v: unknown): ConviteFiltro => {
  const d = defaultFiltro();
  if (!isObj(v)) return d;
  return {
    brilho: num(v.brilho, d.brilho), contraste: num(v.contraste, d.contraste), saturacao: num(v.saturacao, d.saturacao),
    sepia: num(v.sepia, d.sepia), desfoque: num(v.desfoque, d.desfoque),
  };
};

const bordaOf = (v: unknown, d: ConviteBorda): ConviteBorda =>
  isObj(v) ? { largura: num(v.largura, d.largura), cor: text(v.cor, d.cor) } : { ...d };

const TIPOS: readonly ConviteElementoTipo[] = ["foto", "texto", "imagem", "forma"];

function normalizeElement(v: Obj): ConviteElemento {
  const tipo = oneOf(v.tipo, TIPOS, "forma");
  const d = elementDefaults(tipo, tipo === "foto" ? Math.max(0, Math.trunc(num(v.indiceFoto, 0))) : 0);
  const base = {
    id: text(v.id, d.id), nome: text(v.nome, d.nome), x: num(v.x, d.x), y: num(v.y, d.y),
    largura: num(v.largura, d.largura), altura: num(v.altura, d.altura), rotacao: num(v.rotacao, d.rotacao),
    opacidade: num(v.opacidade, d.opacidade), visivel: bool(v.visivel, d.visivel), travado: bool(v.travado, d.travado),
  };
  switch (d.tipo) {
    case "foto":
      return {
        ...d, ...base, encaixe: oneOf(v.encaixe, ENCAIXES, d.encaixe), forma: oneOf(v.forma, CLIPS, d.forma), raio: num(v.raio, d.raio),
        borda: bordaOf(v.borda, d.borda), sombra: sombraOf(v.sombra), filtro: filtroOf(v.filtro), espelhar: bool(v.espelhar, d.espelhar),
        zoom: num(v.zoom, d.zoom), offsetX: num(v.offsetX, d.offsetX), offsetY: num(v.offsetY, d.offsetY),
        mascaraUrl: textOrNull(v.mascaraUrl, null),
      };
    case "texto":
      return {
        ...d, ...base, texto: typeof v.texto === "string" ? v.texto : d.texto, fonte: text(v.fonte, d.fonte),
        tamanho: num(v.tamanho, d.tamanho), peso: num(v.peso, d.peso), italico: bool(v.italico, d.italico),
        sublinhado: bool(v.sublinhado, d.sublinhado), cor: text(v.cor, d.cor),
        alinhamento: oneOf(v.alinhamento, ["esquerda", "centro", "direita"] as const, d.alinhamento),
        alinhamentoVertical: oneOf(v.alinhamentoVertical, ["topo", "meio", "base"] as const, d.alinhamentoVertical),
        alturaLinha: num(v.alturaLinha, d.alturaLinha), espacamento: num(v.espacamento, d.espacamento),
        caixa: oneOf(v.caixa, ["normal", "maiusculas", "minusculas", "capitalizado"] as const, d.caixa),
        autoAjuste: bool(v.autoAjuste, d.autoAjuste), quebrar: bool(v.quebrar, d.quebrar), contorno: bordaOf(v.contorno, d.contorno),
        sombra: sombraOf(v.sombra), fundo: textOrNull(v.fundo, null), fundoRaio: num(v.fundoRaio, d.fundoRaio),
      };
    case "imagem":
      return {
        ...d, ...base, fonte: textOrNull(v.fonte, null), encaixe: oneOf(v.encaixe, ENCAIXES, d.encaixe), forma: oneOf(v.forma, CLIPS, d.forma),
        raio: num(v.raio, d.raio), filtro: filtroOf(v.filtro), sombra: sombraOf(v.sombra),
      };
    default:
      return {
        ...d, ...base, forma: oneOf(v.forma, FORMAS, d.forma), cor: text(v.cor, d.cor), raio: num(v.raio, d.raio),
        borda: bordaOf(v.borda, d.borda), sombra: sombraOf(v.sombra),
      };
  }
}

/** Lower case, with every character other than a-z, 0-9 and "_" made "_". */
export const sanitizeCampoChave = (chave: string): string => chave.toLowerCase().replace(/[^a-z0-9_]/g, "_");

function camposOf(v: unknown): ConviteCampo[] {
  if (!Array.isArray(v)) return defaultCampos();
  return v.flatMap((c): ConviteCampo[] => {
    if (!isObj(c) || typeof c.chave !== "string" || c.chave.trim() === "") return [];
    const chave = sanitizeCampoChave(c.chave.trim());
    return [{ chave, label: text(c.label, chave), valor: typeof c.valor === "string" ? c.valor : "" }];
  });
}

/**
 * Any value as a layout: fields of the right type are kept (finite numbers, non-empty texts where a
 * default exists), the rest defaulted; unknown element kinds become shapes.
 */
export function normalizeLayout(value: unknown, turma: ConviteTurmaRef | null): ConviteLayout {
  if (!isObj(value)) return defaultConviteLayout(turma);
  const v = value;
  const dp = defaultPagina();
  const p = isObj(v.pagina) ? v.pagina : {};
  const da = defaultArte();
  const a = isObj(v.arte) ? v.arte : {};
  return {
    version: 1,
    id: text(v.id, "") || newConviteId("tpl"),
    serverId: numOrNull(v.serverId, null),
    nome: text(v.nome, defaultNome(turma)),
    descricao: text(v.descricao, ""),
    codigoTurmaId: numOrNull(v.codigoTurmaId, turma ? turma.id : null),
    turmaNome: v.turmaNome === null ? null : typeof v.turmaNome === "string" ? v.turmaNome : turma ? turma.nome : null,
    pagina: {
      largura: num(p.largura, dp.largura), altura: num(p.altura, dp.altura), dpi: num(p.dpi, dp.dpi),
      sangria: num(p.sangria, dp.sangria), fundo: text(p.fundo, dp.fundo), marcasCorte: bool(p.marcasCorte, dp.marcasCorte),
    },
    arte: {
      url: textOrNull(a.url, null), dataUrl: textOrNull(a.dataUrl, null), s3Key: textOrNull(a.s3Key, null),
      largura: num(a.largura, da.largura), altura: num(a.altura, da.altura), encaixe: oneOf(a.encaixe, ENCAIXES, da.encaixe),
      opacidade: num(a.opacidade, da.opacidade), camada: oneOf(a.camada, ["fundo", "frente"] as const, da.camada),
      ordem: numOrNull(a.ordem, null),
    },
    elementos: Array.isArray(v.elementos) ? v.elementos.filter(isObj).map(normalizeElement) : defaultConviteLayout(turma).elementos,
    campos: camposOf(v.campos),
    padraoNomeArquivo: text(v.padraoNomeArquivo, "{indice}-{nome}"),
    atualizadoEm: text(v.atualizadoEm, "") || nowIso(),
  };
}

// Bounds for layouts read from files: a foreign file must not make the renderer allocate a canvas
// of gigapixels (a 5 m page at 9600 dpi) and take the page down with it.
export const DPI_LIMITS = { min: 72, max: 1200 } as const;
export const PAGE_MM_LIMITS = { min: 10, max: 1000 } as const;
export const SANGRIA_MM_MAX = 20;

const clamp = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

/** The page of an imported layout brought within sane print sizes. */
export function clampPagina(pagina: ConvitePagina): ConvitePagina {
  return {
    ...pagina,
    largura: clamp(pagina.largura, PAGE_MM_LIMITS.min, PAGE_MM_LIMITS.max),
    altura: clamp(pagina.altura, PAGE_MM_LIMITS.min, PAGE_MM_LIMITS.max),
    dpi: Math.round(clamp(pagina.dpi, DPI_LIMITS.min, DPI_LIMITS.max)),
    sangria: clamp(pagina.sangria, 0, SANGRIA_MM_MAX),
  };
}

// ---- the art among the elements

/** Where the art is drawn: before the element with this index; the element count means on top. */
export function artIndex(layout: Pick<ConviteLayout, "arte" | "elementos">): number {
  const n = layout.elementos.length;
  const { ordem, camada } = layout.arte;
  if (ordem === null) return camada === "frente" ? n : 0;
  return clamp(Math.round(ordem), 0, n);
}

const withArtAt = (layout: ConviteLayout, elementos: ConviteElemento[], ordem: number): ConviteLayout => ({
  ...layout, elementos, arte: { ...layout.arte, ordem },
});

/** Puts the art before the element at an index (the element count puts it on top). */
export function setArtIndex(layout: ConviteLayout, index: number): ConviteLayout {
  return withArtAt(layout, layout.elementos, clamp(Math.round(index), 0, layout.elementos.length));
}

/**
 * Inserts an element at an index (default: on top of the elements). The art keeps its place among
 * the other elements; an art on top stays on top, so a new element lands under it.
 */
export function insertElement(layout: ConviteLayout, element: ConviteElemento, at?: number): ConviteLayout {
  const n = layout.elementos.length;
  const art = artIndex(layout);
  const i = clamp(at ?? n, 0, n);
  const elementos = [...layout.elementos.slice(0, i), element, ...layout.elementos.slice(i)];
  return withArtAt(layout, elementos, i < art || art === n ? art + 1 : art);
}

/** Removes the element at an index; the art keeps its place among the others. */
export function removeElement(layout: ConviteLayout, index: number): ConviteLayout {
  if (index < 0 || index >= layout.elementos.length) return layout;
  const art = artIndex(layout);
  const elementos = layout.elementos.filter((_, i) => i !== index);
  return withArtAt(layout, elementos, index < art ? art - 1 : art);
}

/**
 * Moves an element to another index. The art stays between the same other elements, and the moved
 * element stays on its side of the art when it lands next to it: moving an element never carries
 * it across the art, which is moved by itself (setArtIndex).
 */
export function moveElement(layout: ConviteLayout, from: number, to: number): ConviteLayout {
  const n = layout.elementos.length;
  if (from < 0 || from >= n) return layout;
  const target = clamp(to, 0, n - 1);
  if (target === from) return layout;
  const art = artIndex(layout);
  const below = from < art;
  const others = layout.elementos.filter((_, i) => i !== from);
  const artAmongOthers = below ? art - 1 : art;
  const elementos = [...others.slice(0, target), layout.elementos[from]!, ...others.slice(target)];
  const ordem = target < artAmongOthers ? artAmongOthers + 1 : target > artAmongOthers ? artAmongOthers : below ? artAmongOthers + 1 : artAmongOthers;
  return withArtAt(layout, elementos, ordem);
}
