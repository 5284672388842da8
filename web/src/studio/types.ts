// The records of the studio domain as the business's API sends them. Field names are the API's own,
// capitalised delivery keys included. Flags arrive as true/false or 1/0 (a few also as "1"); each
// screen decides which of those count as set.

export type Flag = boolean | 0 | 1 | "0" | "1";

import type { Id } from "../lib/types";

export type { Id };

export type SelecaoStatus = "Aguardando" | "EmSelecao" | "Concluida" | "Expirada" | "Cancelada" | (string & {});

export type SelecaoFoto = {
  id: Id;
  nome_arquivo: string;
  url_original: string | null;
  url_thumbnail: string | null;
  tamanho_bytes?: number | null;
  selecionada?: Flag;
  favorita?: Flag;
  convite?: Flag;
  observacao?: string | null;
  opcional_nome?: string | null;
  opcional_cor?: string | null;
  opcional_icone?: string | null;
};

export type Selecao = {
  id: Id;
  status: SelecaoStatus;
  formando_nome?: string | null;
  formando_avatar?: string | null;
  servico_nome?: string | null;
  turma_nome?: string | null;
  total_fotos?: number | null;
  fotos_selecionadas?: number | null;
  fotos_extras?: number | null;
  liberado_app?: Flag;
  em_producao?: Flag;
  data_limite?: string | null;
  created_at?: string | null;
  data_envio?: string | null;
  data_conclusao?: string | null;
  fotografo_id?: Id | null;
  fotografo_nome?: string | null;
  vendedor_id?: Id | null;
  qtd_fotos_inclusas?: number | null;
  observacoes?: string | null;
  valor_total?: number | null;
  status_pagamento?: string | null;
  forma_pagamento?: string | null;
  nome_convite?: string | null;
  nome_foto_convite?: string | null;
  tem_convite?: Flag;
  qtd_convite?: number | null;
  assinatura_digital?: string | null;
  data_aceite_termo?: string | null;
  fotos?: SelecaoFoto[];
};

export type SelecoesEsteiraPage = { items: Selecao[]; total: number; total_pages: number };

export type EntregaStatus = "Pendente" | "Disponível" | "Entregue" | "Expirada" | "Cancelada" | (string & {});

export type EntregaFoto = {
  Id: Id;
  NomeArquivo: string;
  UrlArquivo: string;
  UrlThumbnail?: string | null;
  TamanhoBytes?: number | null;
  QtdDownloads?: number | null;
};

export type Entrega = {
  Id: Id;
  Status: EntregaStatus;
  formando_nome?: string | null;
  formando_avatar?: string | null;
  turma_nome?: string | null;
  data_sessao?: string | null;
  qtd_fotos?: number | null;
  QtdDownloads?: number | null;
  // The full record only.
  PermiteDownload?: Flag;
  Token?: string | null;
  SelecaoId?: Id | null;
  DataExpiracao?: string | null;
  fotos?: EntregaFoto[];
};

export type EntregaMetrics = { pendentes: number; disponiveis: number; entregues: number; expiradas: number };

export type EntregasPage = { items: Entrega[]; total: number; totalPages: number; metrics: EntregaMetrics };

export type AgendamentoStatus =
  | "Pendente"
  | "Confirmado"
  | "Realizado"
  | "Não Compareceu"
  | "Cancelado"
  | "Reagendado"
  | (string & {});

export type Agendamento = {
  id: Id;
  data_agendamento: string;
  hora_inicio?: string | null;
  hora_fim?: string | null;
  status: AgendamentoStatus;
  formando_id?: Id | null;
  formando_nome?: string | null;
  formando_avatar?: string | null;
  formando_telefone?: string | null;
  formando_email?: string | null;
  nome_externo?: string | null;
  telefone_externo?: string | null;
  email_externo?: string | null;
  turma_nome?: string | null;
  servico_nome?: string | null;
  tipo_sessao?: string | null;
  fotografo_id?: Id | null;
  fotografo_nome?: string | null;
  fotografo_cor?: string | null;
  vendedor_id?: Id | null;
  selecao_id?: Id | null;
  qtd_participantes?: number | null;
  qtd_pets?: number | null;
  possui_pcd?: Flag;
  local?: string | null;
  endereco_estudio?: string | null;
  observacoes?: string | null;
  observacoes_internas?: string | null;
};

export type ContagemPeriodos = { hoje: number; amanha: number; semana: number; mes: number; todos: number };

export type Fotografo = { id: Id; nome: string; ativo: Flag; tipo?: string | null; cor?: string | null };

export type Vendedor = { id: Id; nome: string; ativo: Flag };

export type ResumoFormando = {
  success: boolean;
  message?: string;
  formando?: {
    nome_completo?: string | null;
    nome?: string | null;
    avatar_url?: string | null;
    pc_foto_perfil_url?: string | null;
    turma_nome?: string | null;
    possui_pcd?: Flag;
    is_menor_idade?: Flag;
    telefone_celular?: string | null;
    telefone?: string | null;
    email_pessoal?: string | null;
    email?: string | null;
    endereco_cidade?: string | null;
    endereco_estado?: string | null;
  };
  parcelas?: {
    total: number;
    pagas: number;
    atrasadas: number;
    valor_atrasado: number;
    proximo_vencimento?: string | null;
  };
};

export type SelecaoProduto = {
  id: Id;
  produto_id: Id;
  produto_nome: string;
  variacao_nome?: string | null;
  quantidade: number;
  preco_unitario: number;
  preco_total: number;
  observacoes?: string | null;
};

export type ProdutoDisponivel = {
  id: Id;
  nome: string;
  preco_base?: number | null;
  preco?: number | null;
  variacoes?: { id: Id; nome: string; preco?: number | null }[];
};

export type FormaPagamento =
  | "dinheiro"
  | "pix"
  | "credito"
  | "cartao"
  | "debito"
  | "boleto"
  | "transferencia"
  | "outro"
  | (string & {});

export type Recebimento = {
  id: Id;
  data_pagamento: string;
  forma_pagamento: FormaPagamento;
  valor: number;
  observacoes?: string | null;
};

export type ResumoPagamentos = {
  valor_total: number;
  total_app: number;
  total_manual: number;
  saldo: number;
  recebimentos: Recebimento[];
};

export type KanbanColuna = { id: Id; nome: string; cor: string; recebe_selecao?: Flag; finaliza_selecao?: Flag };

export type KanbanCard = {
  selecao_id: Id;
  coluna_id: Id;
  ordem: number;
  moved_at?: string | null;
  entrada_producao?: string | null;
};

export type HistoricoMovimento = {
  id: Id;
  coluna_origem_nome?: string | null;
  coluna_destino_nome?: string | null;
  moved_at: string;
  moved_by?: string | null;
  observacao?: string | null;
};

export type NivelPrazo = { nivel: number; label: string; max_dias: number | null; cor: string };

export type PedidoStatus = "pendente" | "confirmado" | "em_producao" | "entregue" | "cancelado" | (string & {});

export type Pedido = {
  id: Id;
  numero_pedido?: string | number | null;
  status: PedidoStatus;
  formando_nome?: string | null;
  formando_email?: string | null;
  galeria_nome?: string | null;
  total_fotos?: number | null;
  fotos_inclusas?: number | null;
  fotos_extras?: number | null;
  valor_total?: number | string | null;
  created_at?: string | null;
  observacoes?: string | null;
};

export type PedidoFoto = {
  id: Id;
  galeria_id?: Id | null;
  url_thumbnail?: string | null;
  url_medium?: string | null;
  url_original?: string | null;
  url_download?: string | null;
  nome_original?: string | null;
  nome_arquivo?: string | null;
  is_extra?: Flag;
  storage_provider?: string | null;
  face_count?: number | null;
};
