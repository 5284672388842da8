// The demo seed: one studio with a little of everything, so a newcomer can sign in and click
// through every screen without the business's servers. Dates follow the world's clock (today's
// appointments are today's). Accounts (tests/fakes/README.md lists them):
//   demo / demo1234          no two-factor step; one-time code 123456789 by e-mail
//   demo2fa / demo1234       two-factor code 123456; one-time code 123456789 by e-mail, SMS or WhatsApp

import { addDays, isoDate } from "../dates.mjs";
import { demoConvitesSeed } from "./demo-convites.mjs";
import { demoGalleriesSeed } from "./demo-galleries.mjs";
import { demoProducaoSeed } from "./demo-producao.mjs";
import { demoStudioSeed } from "./demo-studio.mjs";
import { demoImagingSeed } from "./demo-imaging.mjs";
import { demoVideoSeed } from "./demo-video.mjs";
import { demoSettingsSeed } from "./demo-settings.mjs";

const FORMANDOS = [
  ["Ana Beatriz Souza", "Medicina 2025"],
  ["Bruno Henrique Lima", "Medicina 2025"],
  ["Carla Mendes Rocha", "Direito 2025"],
  ["Diego Alves Pereira", "Engenharia Civil 2025"],
  ["Eduarda Costa Nunes", "Direito 2025"],
  ["Felipe Martins Dias", "Odontologia 2025"],
  ["Gabriela Ramos Teixeira", "Medicina 2025"],
  ["Henrique Duarte Campos", "Engenharia Civil 2025"],
];

export function demoSeed(world) {
  const now = world.now();
  const day = (n) => isoDate(addDays(now, n));
  const at = (n, hour = 10) => {
    const d = addDays(now, n);
    d.setHours(hour, 0, 0, 0);
    return d.toISOString();
  };

  const tenant = world.add("tenants", { name: "Estúdio Demonstração", code: "demo", modules: { possui_graduella_tv: true } });
  world.add("users", {
    username: "demo", password: "demo1234", email: "demo@vamoli.test", first_name: "Demo", last_name: "Vamoli",
    name: "Demo Vamoli", avatar_url: "/uploads/avatars/demo.png",
  });
  world.add("users", {
    username: "demo2fa", password: "demo1234", email: "demo2fa@vamoli.test", first_name: "Bruna", last_name: "Seguro",
    name: "Bruna Seguro", avatar_url: null, two_factor: true, phone: "+55 11 98765-4321",
  });

  const formandos = FORMANDOS.map(([nome_completo, turma_nome], i) =>
    world.add("formandos", { nome_completo, turma_nome, possui_pcd: i === 4 ? 1 : 0, is_menor_idade: i === 7 ? 1 : 0 }));
  const [marina, rafael] = [
    world.add("fotografos", { nome: "Marina Lopes", cor: "#2563eb" }),
    world.add("fotografos", { nome: "Rafael Gomes", cor: "#16a34a" }),
    world.add("fotografos", { nome: "Tiago Moreira", cor: "#9333ea", ativo: 0 }),
  ];
  const [juliana, paulo] = [world.add("vendedores", { nome: "Juliana Prado" }), world.add("vendedores", { nome: "Paulo Sérgio" })];

  // One appointment per graduate, from last week to next fortnight, and one client without a record.
  const plan = [
    [-6, "09:00", "Realizado", marina], [-5, "14:00", "Realizado", rafael], [-4, "10:30", "Realizado", marina],
    [-3, "16:00", "Realizado", rafael], [-2, "09:30", "Realizado", marina], [-1, "11:00", "Não Compareceu", rafael],
    [0, "14:30", "Confirmado", marina], [2, "10:00", "Pendente", rafael],
  ];
  const agendamentos = plan.map(([offset, hora, status, fotografo], i) =>
    world.add("agendamentos", {
      data_agendamento: day(offset), hora_inicio: hora, hora_fim: `${String(Number(hora.slice(0, 2)) + 1).padStart(2, "0")}${hora.slice(2)}`,
      status, formando_id: formandos[i].id, fotografo_id: fotografo.id, vendedor_id: (i % 2 ? paulo : juliana).id,
      qtd_participantes: i === 3 ? 3 : 1, qtd_pets: i === 6 ? 1 : 0, possui_pcd: formandos[i].possui_pcd,
      observacoes: i === 0 ? "Trazer beca e capelo." : null,
    }));
  world.add("agendamentos", {
    data_agendamento: day(0), hora_inicio: "17:00", hora_fim: "18:00", status: "Pendente", nome_externo: "Marcos Vieira",
    telefone_externo: "(11) 97777-1234", email_externo: "marcos@exemplo.test", tipo_sessao: "Externa", fotografo_id: rafael.id,
    local: "Parque Ibirapuera",
  });
  world.add("agendamentos", { data_agendamento: day(9), hora_inicio: "15:00", hora_fim: "16:00", status: "Cancelado", formando_id: formandos[5].id });

  const selecao = (i, fields, fotos = 0, marks = {}) => {
    const ag = agendamentos[i];
    const s = world.add("selecoes", {
      agendamento_id: ag.id, formando_id: ag.formando_id, fotografo_id: ag.fotografo_id, vendedor_id: ag.vendedor_id,
      created_at: at(plan[i][0]), data_envio: at(plan[i][0] + 1, 18), ...fields,
    });
    ag.selecao_id = s.id;
    for (let n = 1; n <= fotos; n++) {
      world.add("selecao_fotos", {
        selecao_id: s.id,
        selecionada: n <= (marks.selecionadas ?? 0) ? 1 : 0,
        favorita: n === 1 ? 1 : 0,
        convite: n === (marks.convite ?? 0) ? 1 : 0,
        observacao: n === 2 && marks.selecionadas ? "Clarear o rosto, por favor." : null,
        ...(n === 3 && marks.selecionadas ? { opcional_nome: "Quadro 40x60", opcional_cor: "#f59e0b", opcional_icone: "Q" } : {}),
      });
    }
    return s;
  };
  selecao(0, { status: "EmSelecao", liberado_app: 1, qtd_fotos_inclusas: 10, nome_convite: "Ana B." }, 12, { selecionadas: 5, convite: 4 });
  const bruno = selecao(1, {
    status: "Concluida", liberado_app: 1, qtd_fotos_inclusas: 6, em_producao: 1, data_conclusao: at(-2, 20),
    assinatura_digital: "/uploads/assinaturas/bruno.png", data_aceite_termo: at(-2, 20), status_pagamento: "parcial",
  }, 10, { selecionadas: 8 });
  const carla = selecao(2, { status: "Concluida", qtd_fotos_inclusas: 8, em_producao: 1, data_conclusao: at(-1, 19) }, 9, { selecionadas: 8 });
  selecao(3, { status: "Aguardando" });
  selecao(4, { status: "Concluida", qtd_fotos_inclusas: 10, data_conclusao: at(-1, 21) }, 8, { selecionadas: 8 });
  selecao(5, { status: "Expirada", data_limite: day(-1) }, 6);

  const album = world.add("produtos", {
    nome: "Álbum 30x30", preco_base: 890, preco: 890,
    variacoes: [{ id: 1, nome: "20 lâminas", preco: 890 }, { id: 2, nome: "30 lâminas", preco: 1190 }],
  });
  world.add("produtos", { nome: "Quadro 40x60", preco_base: 350, preco: 350 });
  const extras = world.add("produtos", { nome: "Foto extra (unidade)", preco_base: 25, preco: 25 });
  world.add("selecao_produtos", { selecao_id: bruno.id, produto_id: album.id, produto_nome: album.nome, variacao_id: 2, variacao_nome: "30 lâminas", quantidade: 1, preco_unitario: 1190 });
  world.add("selecao_produtos", { selecao_id: bruno.id, produto_id: extras.id, produto_nome: extras.nome, quantidade: 2, preco_unitario: 25 });
  bruno.valor_total = 1240;
  world.add("recebimentos", { selecao_id: bruno.id, valor: 300, forma_pagamento: "credito", data_pagamento: day(-2), origem: "app" });
  world.add("recebimentos", { selecao_id: bruno.id, valor: 200, forma_pagamento: "pix", data_pagamento: day(-1), observacoes: "Sinal" });
  world.add("parcelas", { selecao_id: bruno.id, numero: 1, valor: 370, vencimento: day(-3) });
  world.add("parcelas", { selecao_id: bruno.id, numero: 2, valor: 370, vencimento: day(27) });

  const colunas = [
    world.add("kanban_colunas", { nome: "Entrada", cor: "#64748b", recebe_selecao: 1 }),
    world.add("kanban_colunas", { nome: "Edição", cor: "#2563eb" }),
    world.add("kanban_colunas", { nome: "Impressão", cor: "#f59e0b" }),
    world.add("kanban_colunas", { nome: "Pronto para entrega", cor: "#16a34a", finaliza_selecao: 1 }),
  ];
  world.add("kanban_cards", { selecao_id: bruno.id, coluna_id: colunas[1].id, ordem: 0, entrada_producao: at(-10, 9), moved_at: at(-4, 15) });
  world.add("kanban_cards", { selecao_id: carla.id, coluna_id: colunas[0].id, ordem: 0, entrada_producao: at(-1, 9), moved_at: at(-1, 9) });
  world.add("kanban_historico", { selecao_id: bruno.id, coluna_destino_nome: "Entrada", moved_at: at(-10, 9), moved_by: "Demo Vamoli", observacao: "Enviada para a produção" });
  world.add("kanban_historico", { selecao_id: bruno.id, coluna_origem_nome: "Entrada", coluna_destino_nome: "Edição", moved_at: at(-4, 15), moved_by: "Demo Vamoli" });
  world.add("kanban_historico", { selecao_id: carla.id, coluna_destino_nome: "Entrada", moved_at: at(-1, 9), moved_by: "Demo Vamoli", observacao: "Enviada para a produção" });

  const entrega = (formando, fields, fotos) => {
    const e = world.add("entregas", { formando_id: formando.id, data_sessao: day(-20), ...fields });
    for (let n = 0; n < fotos; n++) world.add("entrega_fotos", { entrega_id: e.Id, QtdDownloads: fields.Status === "Entregue" ? 1 : 0 });
    return e;
  };
  entrega(formandos[6], { Status: "Disponível", DataExpiracao: day(25) }, 6);
  entrega(formandos[7], { Status: "Entregue", QtdDownloads: 3, DataExpiracao: day(10) }, 4);
  entrega(formandos[1], { Status: "Pendente", SelecaoId: bruno.id, agendamento_id: bruno.agendamento_id, data_sessao: day(-5) }, 0);
  entrega(formandos[5], { Status: "Expirada", DataExpiracao: day(-2), PermiteDownload: 0 }, 3);

  const colacao = world.add("galerias", { nome: "Colação Medicina 2025", created_at: at(-15) });
  const baile = world.add("galerias", { nome: "Baile Direito 2025", created_at: at(-8) });
  const fotosColacao = Array.from({ length: 12 }, (_, n) => world.add("galeria_fotos", { galeria_id: colacao.id, face_count: n % 3 }));
  for (let n = 0; n < 8; n++) world.add("galeria_fotos", { galeria_id: baile.id, storage_provider: n < 4 ? "s3" : "local" });

  const pedido = (formando, status, fotos, fields) => {
    const p = world.add("pedidos", {
      status, formando_nome: formando.nome_completo, formando_email: formando.email_pessoal, galeria_id: colacao.id,
      total_fotos: fotos.length, fotos_inclusas: Math.min(3, fotos.length), fotos_extras: Math.max(0, fotos.length - 3), ...fields,
    });
    fotos.forEach((foto, n) => world.add("pedido_fotos", { pedido_id: p.id, galeria_foto_id: foto.id, is_extra: n >= 3 ? 1 : 0 }));
    return p;
  };
  pedido(formandos[0], "pendente", fotosColacao.slice(0, 4), { valor_total: 25, created_at: at(-1, 13) });
  pedido(formandos[1], "confirmado", fotosColacao.slice(4, 7), { valor_total: 0, created_at: at(-3, 16) });
  pedido(formandos[6], "entregue", fotosColacao.slice(7, 12), { valor_total: "50.00", created_at: at(-9, 10), observacoes: "Retirar no estúdio." });
  demoStudioSeed(world, tenant);

  // GraduellaTv: three categories (one hidden), a published video, one still processing on the
  // streaming side (its card polls until it turns ready) and a draft from another provider.
  const bastidores = world.add("video_categorias", { nome: "Bastidores", slug: "bastidores", descricao: "Preparação e making of.", icon_name: "camera", ordem: 0 });
  const cerimonia = world.add("video_categorias", {
    nome: "Cerimônia", slug: "cerimonia", icon_name: "award", layout: "portrait", ordem: 1, gradient: ["#0f766e", "#22d3ee"],
    codigo_turma_id: 1, turma_nome: "Medicina 2025",
  });
  world.add("video_categorias", { nome: "Festa", slug: "festa", icon_name: "music", ativo: 0, ordem: 2, gradient: ["#be123c", "#f59e0b"] });
  world.add("videos", {
    titulo: "Colação Medicina 2025", subtitulo: "Cerimônia completa", status: "ativo", is_destaque: 1, provider: "graduellatv",
    provider_video_id: "vid_demo_colacao", video_url: "/uploads/objects/graduellatv/demo/master.m3u8",
    video_hls_url: "/uploads/objects/graduellatv/demo/master.m3u8", thumbnail_landscape_url: "/uploads/videos/colacao-capa.png",
    duracao_segundos: 3, qualidade: "360p", total_visualizacoes: 128, publicado_em: at(-6), created_at: at(-6),
    codigo_turma_id: 1, turma_nome: "Medicina 2025", categoria_ids: [cerimonia.id], classificacao_etaria: null,
    data_evento: day(-7), tags: ["colação", "medicina"],
  });
  world.add("videos", {
    titulo: "Ensaio no campus", status: "processando", provider: "graduellatv", provider_video_id: "vid_demo_ensaio",
    created_at: at(-1), categoria_ids: [bastidores.id], is_publica: 0,
  });
  world.add("videos", { titulo: "Convite da formatura", status: "rascunho", provider: "youtube", created_at: at(-20) });
  const prefix = `videos/${tenant.id}/vid_demo_ensaio`;
  world.streaming.videos.set("vid_demo_ensaio", {
    id: "vid_demo_ensaio", tenant_id: tenant.id, title: "Ensaio no campus", sourceHeight: 360,
    recipe: structuredClone(world.streaming.settings.recipe), storagePrefix: prefix, presigned: new Set(), status: "PROCESSING",
    progress: 40, polls: 0, renditions: [{ label: "360p", sizeBytes: 0 }], playbackUrl: "/uploads/objects/graduellatv/demo/master.m3u8", thumbnailUrl: null,
    durationSeconds: 3, height: 360,
  });
  demoVideoSeed(world);

  demoGalleriesSeed(world);
  demoProducaoSeed(world, tenant);
  demoImagingSeed(world, tenant);
  demoSettingsSeed(world, tenant);
  demoConvitesSeed(world, tenant);
  return tenant;
}
