// The gallery records as the business's API returns them (only the fields the page reads).

import type { Id } from "../lib/types";

export type { Id };

export type Galeria = {
  id: number;
  nome: string;
  descricao?: string | null;
  categoria?: string | null;
  tipo?: string | null;
  codigo_turma_id?: number | null;
  turma_nome?: string | null;
  usuario_nome?: string | null;
  qtd_fotos?: number | null;
  qtd_faces?: number | null;
  foto_capa_url?: string | null;
  created_at?: string | null;
  is_publica?: boolean | number | null;
  reconhecimento_facial_ativo?: boolean | number | null;
  restricao_plano_ativa?: boolean | number | null;
  planos?: Array<number | string> | null;
  restricao_extra_ativa?: boolean | number | null;
  extras?: Array<number | string> | null;
  storage_provider_type?: string | null;
};

export type Foto = {
  id: number;
  galeria_id?: number;
  nome_original?: string | null;
  nome_arquivo?: string | null;
  url_thumbnail?: string | null;
  url_medium?: string | null;
  url_original?: string | null;
  url_download?: string | null;
  tamanho_arquivo?: number | null;
  largura?: number | null;
  altura?: number | null;
  formato?: string | null;
  created_at?: string | null;
  storage_provider?: string | null;
  face_count?: number | null;
  origem?: string | null;
};

export type Pagination = { page: number; totalPages: number; total: number; hasNext: boolean };

export type FotosPage = { fotos: Foto[]; pagination: Pagination };

export type GrupoDuplicado = { chave: string; nome: string; fotos: Foto[] };

export type Turma = { id: number; nome?: string | null; curso?: string | null; codigo?: string | null; anoGraduella?: string | number | null };

export type PlanoOuExtra = { id: number; nome: string };

export type StorageStatus = {
  activeProvider?: string | null;
  configuration?: { s3?: { bucket?: string | null; region?: string | null; hasCloudFront?: boolean | null } | null } | null;
};

/** The fields sent on create and update. */
export type GaleriaInput = {
  nome: string;
  descricao: string | null;
  tipo: string;
  categoria?: string;
  codigo_turma_id: number;
  is_publica: boolean;
  reconhecimento_facial_ativo: boolean;
  restricao_plano_ativa: boolean;
  planos: number[];
  restricao_extra_ativa: boolean;
  extras: number[];
};

export type FacialStatistics = {
  fotosIndexadas?: number | null;
  totalFaces?: number | null;
  coverage?: string | number | null;
  mediaFacesPorFoto?: number | string | null;
  totalFotos?: number | null;
};

export type FotoSemFacial = { fotoId: number; nomeArquivo?: string | null; urlThumbnail?: string | null };

export type SeparacaoStatus = {
  separacao_status?: string | null;
  separacao_progresso?: number | null;
  formandos?: {
    total?: number; concluidos?: number; processando?: number; pendentes?: number; erros?: number; sem_facial?: number;
  } | null;
};

export type PreSelecaoValidacao = { apto?: boolean; motivo?: string | null; sem_facial?: number; total_formandos?: number };

export type FormandoResumo = {
  usuario_id: number;
  formando_id: number;
  nome?: string | null;
  foto_facial_url?: string | null;
  foto_perfil_url?: string | null;
  separacao_status?: string | null;
  total_fotos?: number | null;
};

export type PreSelecaoResumo = {
  pre_selecao_facial_ativada?: boolean;
  total_fotos_gerais?: number;
  formandos?: FormandoResumo[];
};

export type FormandoProgresso = { formando_usuario_id: number; leituras_restantes: number; leituras_limite: number };

export type FormandosProgresso = {
  data: FormandoProgresso[];
  leituras_massa?: { restantes: number; limite: number } | null;
};

export type FormandoTurma = { id: number; nome?: string | null; email?: string | null; qtd_fotos_galeria?: number; tem_facial?: boolean };

export type FormandoFotosAnswer = {
  formando?: {
    nome?: string | null;
    foto_facial_url?: string | null;
    foto_perfil_url?: string | null;
    separacao?: { status?: string | null } | null;
  } | null;
  fotos: Foto[];
  pagination: Pagination;
};
