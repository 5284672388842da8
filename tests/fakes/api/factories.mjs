// Defaults of every record kind, so a test names only the fields it cares about:
// world.add("selecoes", { status: "Concluida" }). A record that belongs to a tenant goes to the
// first tenant unless told otherwise (one is made when the world has none).

import { addDays, isoDate } from "./dates.mjs";

const DEFAULT_LEVELS = [
  { nivel: 1, label: "No prazo", max_dias: 7, cor: "#22c55e" },
  { nivel: 2, label: "Atenção", max_dias: 15, cor: "#f59e0b" },
  { nivel: 3, label: "Atrasado", max_dias: null, cor: "#ef4444" },
];

function tenantId(world, given) {
  if (given.tenant_id !== undefined) return given.tenant_id;
  return (world.data.tenants[0] ?? world.add("tenants")).id;
}

const today = (world, days = 0) => isoDate(addDays(world.now(), days));
const stamp = (world) => world.now().toISOString();
const media = (...parts) => `/uploads/${parts.join("/")}.png`;

const DEFAULTS = {
  tenants: (w, g) => ({
    name: `Estúdio ${g.id}`,
    code: `estudio${g.id}`,
    modules: { possui_graduella_tv: false },
    delivery_config: DEFAULT_LEVELS.map((l) => ({ ...l })),
  }),
  users: (w, g) => {
    const username = g.username ?? `usuario${g.id}`;
    const first = g.first_name ?? "Usuário";
    const last = g.last_name ?? String(g.id);
    return {
      tenant_id: tenantId(w, g),
      username,
      password: "senha1234",
      email: `${username}@vamoli.test`,
      first_name: first,
      last_name: last,
      name: `${first} ${last}`,
      avatar_url: media("avatars", `usuario-${g.id}`),
      // false, true, or "no-temp-token" (a server that forgets the temporary token)
      two_factor: false,
      totp_code: "123456",
      login_code: "123456789",
      phone: null,
    };
  },
  formandos: (w, g) => {
    const full = g.nome_completo ?? `Formando ${g.id}`;
    return {
      tenant_id: tenantId(w, g),
      nome_completo: full,
      nome: full.split(" ")[0],
      avatar_url: media("avatars", `formando-${g.id}`),
      pc_foto_perfil_url: null,
      turma_nome: "Medicina 2025",
      possui_pcd: 0,
      is_menor_idade: 0,
      telefone_celular: "(11) 98888-0000",
      telefone: null,
      email_pessoal: `formando${g.id}@exemplo.test`,
      email: null,
      endereco_cidade: "São Paulo",
      endereco_estado: "SP",
    };
  },
  fotografos: (w, g) => ({ tenant_id: tenantId(w, g), nome: `Fotógrafo ${g.id}`, ativo: 1, tipo: "Fotógrafo", cor: "#2563eb" }),
  vendedores: (w, g) => ({ tenant_id: tenantId(w, g), nome: `Vendedor ${g.id}`, ativo: 1 }),
  agendamentos: (w, g) => ({
    tenant_id: tenantId(w, g),
    data_agendamento: today(w),
    hora_inicio: "09:00",
    hora_fim: "10:00",
    status: "Pendente",
    formando_id: null,
    nome_externo: null,
    telefone_externo: null,
    email_externo: null,
    servico_nome: "Ensaio de formatura",
    tipo_sessao: "Estúdio",
    fotografo_id: null,
    vendedor_id: null,
    selecao_id: null,
    qtd_participantes: 1,
    qtd_pets: 0,
    possui_pcd: 0,
    local: "Estúdio",
    endereco_estudio: "Rua das Palmeiras, 120 - São Paulo",
    observacoes: null,
    observacoes_internas: null,
  }),
  selecoes: (w, g) => ({
    tenant_id: tenantId(w, g),
    agendamento_id: null,
    formando_id: null,
    status: "Aguardando",
    servico_nome: "Ensaio de formatura",
    liberado_app: 0,
    em_producao: 0,
    data_limite: today(w, 14),
    created_at: stamp(w),
    data_envio: null,
    data_conclusao: null,
    fotografo_id: null,
    vendedor_id: null,
    qtd_fotos_inclusas: null,
    observacoes: null,
    valor_total: 0,
    status_pagamento: "pendente",
    forma_pagamento: null,
    nome_convite: null,
    assinatura_digital: null,
    data_aceite_termo: null,
  }),
  selecao_fotos: (w, g) => ({
    selecao_id: null,
    nome_arquivo: `IMG_${String(1000 + g.id)}.jpg`,
    url_original: media("selecoes", g.selecao_id ?? 0, g.id),
    url_thumbnail: media("selecoes", g.selecao_id ?? 0, `${g.id}-mini`),
    tamanho_bytes: 2_400_000 + g.id * 1_000,
    selecionada: 0,
    favorita: 0,
    convite: 0,
    observacao: null,
    opcional_nome: null,
    opcional_cor: null,
    opcional_icone: null,
  }),
  produtos: (w, g) => ({ tenant_id: tenantId(w, g), nome: `Produto ${g.id}`, preco_base: 100, preco: 100, variacoes: [] }),
  selecao_produtos: (w, g) => {
    const quantidade = g.quantidade ?? 1;
    const preco = g.preco_unitario ?? 0;
    return {
      selecao_id: null,
      produto_id: null,
      produto_nome: "",
      variacao_id: null,
      variacao_nome: null,
      quantidade,
      preco_unitario: preco,
      preco_total: quantidade * preco,
      observacoes: null,
    };
  },
  recebimentos: (w) => ({ selecao_id: null, data_pagamento: today(w), forma_pagamento: "pix", valor: 0, observacoes: null, origem: "manual" }),
  parcelas: (w) => ({ selecao_id: null, numero: 1, valor: 0, vencimento: today(w, 30), paga: 0 }),
  kanban_colunas: (w, g) => {
    const tenant = tenantId(w, g);
    return {
      tenant_id: tenant,
      nome: `Coluna ${g.id}`,
      cor: "#64748b",
      ordem: w.where("kanban_colunas", (c) => c.tenant_id === tenant).length,
      recebe_selecao: 0,
      finaliza_selecao: 0,
    };
  },
  kanban_cards: (w) => ({ selecao_id: null, coluna_id: null, ordem: 0, moved_at: stamp(w), entrada_producao: stamp(w) }),
  kanban_historico: (w) => ({ selecao_id: null, coluna_origem_nome: null, coluna_destino_nome: null, moved_at: stamp(w), moved_by: null, observacao: null }),
  entregas: (w, g) => ({
    tenant_id: tenantId(w, g),
    Status: "Pendente",
    SelecaoId: null,
    agendamento_id: null,
    formando_id: null,
    PermiteDownload: 1,
    Token: w.unique("ent_"),
    DataExpiracao: today(w, 30),
    observacoes: null,
    data_sessao: today(w),
    QtdDownloads: 0,
  }),
  entrega_fotos: (w, g) => ({
    entrega_id: null,
    NomeArquivo: `FINAL_${String(g.Id).padStart(4, "0")}.jpg`,
    UrlArquivo: media("entregas", g.entrega_id ?? 0, g.Id),
    UrlThumbnail: media("entregas", g.entrega_id ?? 0, `${g.Id}-mini`),
    TamanhoBytes: 3_100_000 + g.Id * 1_000,
    QtdDownloads: 0,
    selecao_foto_id: null,
  }),
  galerias: (w, g) => ({ tenant_id: tenantId(w, g), nome: `Galeria ${g.id}`, created_at: stamp(w) }),
  galeria_fotos: (w, g) => ({
    galeria_id: null,
    nome_original: `DSC_${String(g.id).padStart(4, "0")}.jpg`,
    nome_arquivo: `dsc_${String(g.id).padStart(4, "0")}.jpg`,
    url_thumbnail: media("galerias", g.galeria_id ?? 0, `${g.id}-mini`),
    url_medium: media("galerias", g.galeria_id ?? 0, `${g.id}-media`),
    url_original: media("galerias", g.galeria_id ?? 0, g.id),
    storage_provider: "local",
    face_count: 0,
    tamanho_bytes: 2_800_000,
  }),
  pedidos: (w, g) => ({
    tenant_id: tenantId(w, g),
    numero_pedido: String(1000 + g.id),
    status: "pendente",
    formando_nome: null,
    formando_email: null,
    galeria_id: null,
    total_fotos: 0,
    fotos_inclusas: 0,
    fotos_extras: 0,
    valor_total: 0,
    created_at: stamp(w),
    observacoes: null,
  }),
  pedido_fotos: () => ({ pedido_id: null, galeria_foto_id: null, is_extra: 0 }),
  videos: (w, g) => ({
    tenant_id: tenantId(w, g),
    titulo: `Vídeo ${g.id}`,
    subtitulo: null,
    descricao: null,
    status: "rascunho",
    is_publica: 1,
    is_destaque: 0,
    is_live: 0,
    provider: null,
    provider_video_id: null,
    video_url: null,
    video_hls_url: null,
    thumbnail_landscape_url: null,
    duracao_segundos: null,
    duracao_formatada: null,
    qualidade: null,
    total_visualizacoes: 0,
    publicado_em: null,
    created_at: stamp(w),
    codigo_turma_id: null,
    turma_nome: null,
    categoria_ids: [],
    classificacao_etaria: null,
    data_evento: null,
    tags: [],
  }),
  video_categorias: (w, g) => ({
    tenant_id: tenantId(w, g),
    nome: `Categoria ${g.id}`,
    slug: `categoria-${g.id}`,
    descricao: null,
    icon_name: "film",
    layout: "landscape",
    ativo: 1,
    gradient: ["#1e3a8a", "#7c3aed"],
    codigo_turma_id: null,
    turma_nome: null,
    ordem: w.all("video_categorias").length,
  }),
};

export function defaultsFor(collection, world, given) {
  return DEFAULTS[collection](world, given);
}
