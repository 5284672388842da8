// The invitation layout (template) and the rows of the invitation flow. Geometry is in millimetres
// on the page without bleed, text sizes and letter spacing in points. Layouts travel as JSON to the
// template API, so field names are the server's and must not change.

export type Encaixe = "cover" | "contain" | "esticar";
/** Shapes that clip a photo or an image. */
export type ClipShape = "retangulo" | "arredondado" | "circulo" | "elipse" | "losango" | "arco";
/** Shape elements may also be a line. */
export type FormaShape = ClipShape | "linha";
export type Caixa = "normal" | "maiusculas" | "minusculas" | "capitalizado";
export type Alinhamento = "esquerda" | "centro" | "direita";
export type AlinhamentoVertical = "topo" | "meio" | "base";
export type Orientacao = "retrato" | "paisagem";

export type ConviteSombra = {
  ativa: boolean;
  /** Offsets and blur in mm. */
  x: number;
  y: number;
  desfoque: number;
  cor: string;
};

export type ConviteFiltro = {
  brilho: number;
  contraste: number;
  saturacao: number;
  sepia: number;
  /** Blur radius in mm. */
  desfoque: number;
};

export type ConviteBorda = { largura: number; cor: string };

export type ConviteElementoTipo = "foto" | "texto" | "imagem" | "forma";

type ElementoBase = {
  id: string;
  nome: string;
  x: number;
  y: number;
  largura: number;
  altura: number;
  /** Degrees, about the box's centre. */
  rotacao: number;
  opacidade: number;
  visivel: boolean;
  travado: boolean;
};

export type FotoElemento = ElementoBase & {
  tipo: "foto";
  /** Which of the graduate's photos: 0 is the main one. */
  indiceFoto: number;
  encaixe: Encaixe;
  forma: ClipShape;
  raio: number;
  borda: ConviteBorda;
  sombra: ConviteSombra;
  filtro: ConviteFiltro;
  espelhar: boolean;
  zoom: number;
  /** −1..1: ±1 aligns an overflowing photo with one edge. */
  offsetX: number;
  offsetY: number;
  /** PNG whose opaque part keeps the photo, stretched over the box. */
  mascaraUrl: string | null;
};

export type TextoElemento = ElementoBase & {
  tipo: "texto";
  texto: string;
  fonte: string;
  tamanho: number;
  peso: number;
  italico: boolean;
  sublinhado: boolean;
  cor: string;
  alinhamento: Alinhamento;
  alinhamentoVertical: AlinhamentoVertical;
  alturaLinha: number;
  espacamento: number;
  caixa: Caixa;
  autoAjuste: boolean;
  quebrar: boolean;
  contorno: ConviteBorda;
  sombra: ConviteSombra;
  /** Box colour, or null for none. */
  fundo: string | null;
  fundoRaio: number;
};

export type ImagemElemento = ElementoBase & {
  tipo: "imagem";
  /** Data URL or URL, or null before one is chosen. */
  fonte: string | null;
  encaixe: Encaixe;
  forma: ClipShape;
  raio: number;
  filtro: ConviteFiltro;
  sombra: ConviteSombra;
};

export type FormaElemento = ElementoBase & {
  tipo: "forma";
  forma: FormaShape;
  cor: string;
  raio: number;
  borda: ConviteBorda;
  sombra: ConviteSombra;
};

export type ConviteElemento = FotoElemento | TextoElemento | ImagemElemento | FormaElemento;
export type ElementoDe<T extends ConviteElementoTipo> = Extract<ConviteElemento, { tipo: T }>;

export type ConvitePagina = {
  largura: number;
  altura: number;
  dpi: number;
  /** Bleed in mm, added on every side. */
  sangria: number;
  fundo: string;
  marcasCorte: boolean;
};

export type ConviteArte = {
  /** Server URL once uploaded. */
  url: string | null;
  /** Local data URL before upload. */
  dataUrl: string | null;
  s3Key: string | null;
  /** Pixels. */
  largura: number;
  altura: number;
  encaixe: Encaixe;
  opacidade: number;
  camada: "fundo" | "frente";
  /**
   * Drawn before the element with this index; the number of elements puts it on top; null means
   * 0 for "fundo" and on top for "frente".
   */
  ordem: number | null;
};

export type ConviteCampo = { chave: string; label: string; valor: string };

export type ConviteLayout = {
  version: 1;
  id: string;
  serverId: number | null;
  nome: string;
  descricao: string;
  /** Null marks a company model usable by every class. */
  codigoTurmaId: number | null;
  turmaNome: string | null;
  pagina: ConvitePagina;
  arte: ConviteArte;
  /** Bottom to top. */
  elementos: ConviteElemento[];
  campos: ConviteCampo[];
  padraoNomeArquivo: string;
  atualizadoEm: string;
};

/** The class a layout belongs to. */
export type ConviteTurmaRef = { id: number; nome: string | null };

export type ConviteFotoOrigem = "galeria" | "convite" | "selecao" | "local";

export type ConviteFoto = {
  fotoId: number;
  nomeArquivo: string;
  url: string | null;
  thumbUrl: string | null;
  origem: ConviteFotoOrigem;
  /** A file picked on this computer. */
  localPath?: string | null;
};

export type Enquadramento = { zoom: number; offsetX: number; offsetY: number };

/** One invitation row of the flow. */
export type ConviteItem = {
  /** "u" + graduate id, or "s" + selection id without a graduate. */
  id: string;
  formandoId: number | null;
  formandoNome: string;
  nomeConvite: string | null;
  email: string | null;
  turmaNome: string | null;
  turmaCodigo: string | null;
  selecaoId: number | null;
  /** The first is the main photo. */
  fotos: ConviteFoto[];
  /** Per photo element id. */
  enquadramento: Record<string, Enquadramento>;
  /** Per variable name: a value for this row only. */
  overrides: Record<string, string>;
  incluir: boolean;
};

// Answers of the invitation and template API.

export type ConviteOrigem = "convite" | "selecao" | "galeria" | "turma";

export type ConviteTurma = {
  codigo_turma_id: number;
  turma_nome: string | null;
  turma_codigo: string | null;
  template_id: number | null;
  qtd_formandos: number | null;
  qtd_selecoes: number | null;
  qtd_fotos: number | null;
  qtd_fotos_convite: number | null;
  qtd_formandos_com_foto?: number | null;
};

export type ConviteGaleria = {
  galeria_id: number;
  galeria_nome: string | null;
  qtd_fotos_vinculadas: number | null;
};

export type ConviteRow = {
  formando_id: number | null;
  formando_nome: string | null;
  nome_convite: string | null;
  formando_email: string | null;
  turma_nome: string | null;
  turma_codigo: string | null;
  selecao_id: number | null;
  foto_id: number | null;
  nome_arquivo: string | null;
  url_original: string | null;
  url_thumbnail: string | null;
  origem: string | null;
  convite: boolean | number | null;
};

export type ConviteTemplate = {
  id: number;
  nome: string | null;
  descricao: string | null;
  codigo_turma_id: number | null;
  turma_nome: string | null;
  layout: unknown;
  arte_url: string | null;
  arte_s3_key: string | null;
  arte_largura: number | null;
  arte_altura: number | null;
  created_at: string | null;
  updated_at: string | null;
};

/** What a template save sends: the layout without its local art copy. */
export type ConviteTemplateBody = {
  nome: string;
  descricao: string;
  codigo_turma_id: number | null;
  layout: ConviteLayout;
  arte_url: string | null;
  arte_s3_key: string | null;
  arte_largura: number;
  arte_altura: number;
  thumb_url: null;
};
