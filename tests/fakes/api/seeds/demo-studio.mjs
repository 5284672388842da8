// Demo data of the selections, deliveries and orders screens, on top of the demo seed: several
// selections in each status with photos to review, appointments still free for a new selection or
// delivery, a delivery linked to a selection whose files only partly match the graduate's choice
// (the conference has something to say), and orders in every status.

import { addDays, isoDate } from "../dates.mjs";

const MAIS_FORMANDOS = [
  ["Isabela Freitas Moura", "Arquitetura 2025"],
  ["João Pedro Cardoso", "Medicina 2025"],
  ["Larissa Queiroz Brito", "Direito 2025"],
  ["Mateus Figueiredo Luz", "Engenharia Civil 2025"],
  ["Natália Paiva Coelho", "Odontologia 2025"],
  ["Otávio Reis Bastos", "Arquitetura 2025"],
  ["Paula Nogueira Sá", "Medicina 2025"],
  ["Renan Tavares Melo", "Direito 2025"],
  ["Sofia Andrade Pires", "Odontologia 2025"],
  ["Thiago Barros Leal", "Engenharia Civil 2025"],
];

// [status, photos, selected, days from today of the shoot, released in the app]
const SELECOES = [
  ["Aguardando", 0, 0, -1, 0],
  ["Aguardando", 6, 0, -2, 0],
  ["EmSelecao", 14, 3, -7, 1],
  ["EmSelecao", 9, 0, -5, 1],
  ["Concluida", 12, 7, -12, 1],
  ["Concluida", 8, 0, -9, 1],
  ["Expirada", 10, 0, -40, 0],
  ["Cancelada", 4, 0, -30, 0],
];

export function demoStudioSeed(world, tenant) {
  const now = world.now();
  const day = (n) => isoDate(addDays(now, n));
  const at = (n, hour = 10) => {
    const d = addDays(now, n);
    d.setHours(hour, 0, 0, 0);
    return d.toISOString();
  };
  const mine = (collection) => world.where(collection, (r) => r.tenant_id === tenant.id);
  const fotografos = mine("fotografos").filter((f) => f.ativo !== 0);
  const vendedores = mine("vendedores");
  const formandos = MAIS_FORMANDOS.map(([nome_completo, turma_nome]) => world.add("formandos", { tenant_id: tenant.id, nome_completo, turma_nome }));

  let concluida = null;
  SELECOES.forEach(([status, fotos, selecionadas, offset, liberado], i) => {
    const formando = formandos[i];
    const fotografo = fotografos[i % fotografos.length];
    const ag = world.add("agendamentos", {
      tenant_id: tenant.id, data_agendamento: day(offset), hora_inicio: `${String(9 + (i % 8)).padStart(2, "0")}:00`,
      hora_fim: `${String(10 + (i % 8)).padStart(2, "0")}:00`, status: "Realizado", formando_id: formando.id,
      fotografo_id: fotografo.id, vendedor_id: vendedores[i % vendedores.length].id,
    });
    const selecao = world.add("selecoes", {
      tenant_id: tenant.id, agendamento_id: ag.id, formando_id: formando.id, fotografo_id: fotografo.id, vendedor_id: ag.vendedor_id,
      status, liberado_app: liberado, created_at: at(offset), data_envio: fotos ? at(offset + 1, 18) : null,
      data_limite: status === "Expirada" ? day(-10) : day(offset + 30), qtd_fotos_inclusas: fotos ? 5 : null,
      data_conclusao: status === "Concluida" ? at(offset + 3, 20) : null,
      ...(status === "Concluida" && selecionadas ? { nome_convite: formando.nome_completo.split(" ")[0], assinatura_digital: "/uploads/assinaturas/demo.png", data_aceite_termo: at(offset + 3, 20), valor_total: 650 } : {}),
    });
    ag.selecao_id = selecao.id;
    if (status === "Concluida" && selecionadas > 0 && !concluida) concluida = selecao;
    for (let n = 1; n <= fotos; n++) {
      world.add("selecao_fotos", {
        selecao_id: selecao.id, nome_arquivo: `DSC_${String(selecao.id).padStart(2, "0")}${String(n).padStart(3, "0")}.jpg`,
        selecionada: n <= selecionadas ? 1 : 0, favorita: n === 2 ? 1 : 0, convite: n === 1 && selecionadas ? 1 : 0,
        observacao: n === 3 && selecionadas ? "Remover a espinha da testa." : null,
      });
    }
  });

  // Shoots still without a selection: today, this week and next week, for the two new-record forms.
  const livres = [[0, "09:30"], [0, "11:00"], [1, "15:00"], [3, "10:00"], [8, "16:30"]];
  livres.forEach(([offset, hora], i) => {
    const formando = formandos[(i + 8) % formandos.length];
    world.add("agendamentos", {
      tenant_id: tenant.id, data_agendamento: day(offset), hora_inicio: hora, status: i % 2 ? "Pendente" : "Confirmado",
      formando_id: i === 4 ? null : formando.id, nome_externo: i === 4 ? "Cliente avulso" : null,
      fotografo_id: fotografos[i % fotografos.length].id, vendedor_id: vendedores[0].id,
      qtd_participantes: i === 1 ? 4 : 1, qtd_pets: i === 2 ? 2 : 0, possui_pcd: i === 3 ? 1 : 0,
    });
  });

  // The delivery of the first concluded selection with selected photos: some of the chosen
  // photos are delivered (under edited names), others are still missing.
  if (concluida) {
    const escolhidas = world.where("selecao_fotos", (f) => f.selecao_id === concluida.id && f.selecionada === 1);
    const entrega = world.add("entregas", {
      tenant_id: tenant.id, SelecaoId: concluida.id, formando_id: concluida.formando_id, agendamento_id: concluida.agendamento_id,
      Status: "Disponível", data_sessao: concluida.created_at.slice(0, 10), DataExpiracao: day(20), QtdDownloads: 2,
    });
    escolhidas.slice(0, 4).forEach((foto, n) =>
      world.add("entrega_fotos", { entrega_id: entrega.Id, NomeArquivo: foto.nome_arquivo.replace(/\.jpg$/, ".JPG"), QtdDownloads: n === 0 ? 2 : 0 }));
  }
  world.add("entregas", { tenant_id: tenant.id, formando_id: formandos[9].id, Status: "Cancelada", PermiteDownload: 0, data_sessao: day(-50) });

  const galeria = mine("galerias")[0];
  const fotos = galeria ? world.where("galeria_fotos", (f) => f.galeria_id === galeria.id) : [];
  const pedido = (formando, status, n, fields = {}) => {
    const p = world.add("pedidos", {
      tenant_id: tenant.id, status, formando_nome: formando.nome_completo, formando_email: formando.email_pessoal,
      galeria_id: galeria?.id ?? null, total_fotos: n, fotos_inclusas: Math.min(2, n), fotos_extras: Math.max(0, n - 2),
      valor_total: Math.max(0, n - 2) * 25, created_at: at(-2), ...fields,
    });
    fotos.slice(0, n).forEach((foto, i) => world.add("pedido_fotos", { pedido_id: p.id, galeria_foto_id: foto.id, is_extra: i >= 2 ? 1 : 0 }));
    return p;
  };
  pedido(formandos[0], "pendente", 3);
  pedido(formandos[1], "em_producao", 5, { observacoes: "Urgente para a colação." });
  pedido(formandos[2], "em_producao", 2);
  pedido(formandos[3], "entregue", 4, { valor_total: "50.00" });
  pedido(formandos[4], "cancelado", 2, { observacoes: "Desistiu da compra." });
  pedido(formandos[5], "cancelado", 1);
  pedido(formandos[6], "confirmado", 6);
}
