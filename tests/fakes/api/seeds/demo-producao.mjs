// The demo's production board and today's schedule at a working size: five columns holding about
// forty selections at every deadline level, and a day of shoots for three photographers with
// overlaps, a cancellation, a no-show and a shoot nobody was assigned to.

import { addDays } from "../dates.mjs";

const NOMES = [
  "Isabela Freitas", "João Pedro Araújo", "Larissa Monteiro", "Mateus Cardoso", "Natália Barros", "Otávio Ribeiro",
  "Paula Vasconcelos", "Rafaela Pinto", "Samuel Azevedo", "Tatiane Moura", "Vinícius Correia", "Yasmin Carvalho",
  "Alice Fernandes", "Bernardo Castro", "Cecília Rezende", "Daniel Fogaça", "Elisa Bittencourt", "Fábio Guimarães",
  "Giovana Lacerda", "Hugo Sampaio", "Ingrid Tavares", "Júlio César Melo", "Karina Batista", "Leonardo Prado",
  "Marcela Quintana", "Nicolas Valente", "Olívia Brandão", "Pedro Henrique Sá", "Renata Figueiredo", "Sérgio Matos",
  "Thaís Albuquerque", "Úrsula Nogueira", "Victor Hugo Leal", "Wagner Peixoto", "Xênia Duarte", "Yuri Camargo",
  "Zilda Marques", "Amanda Torres",
];
const TURMAS = ["Medicina 2025", "Direito 2025", "Engenharia Civil 2025", "Odontologia 2025", "Arquitetura 2025"];
const SERVICOS = ["Ensaio de formatura", "Ensaio externo", "Ensaio em estúdio"];

export function demoProducaoSeed(world, tenant) {
  const now = world.now();
  const at = (days, hour) => {
    const d = addDays(now, days);
    d.setHours(hour, 0, 0, 0);
    return d.toISOString();
  };
  const mine = (collection) => world.where(collection, (r) => r.tenant_id === tenant.id);

  // A fifth step before the finishing column.
  const colunas = mine("kanban_colunas").sort((a, b) => a.ordem - b.ordem);
  const revisao = world.add("kanban_colunas", { tenant_id: tenant.id, nome: "Revisão", cor: "#db2777" });
  colunas.splice(colunas.length - 1, 0, revisao);
  colunas.forEach((c, i) => (c.ordem = i));

  const fotografos = mine("fotografos").filter((f) => f.ativo !== 0);
  const beatriz = world.add("fotografos", { tenant_id: tenant.id, nome: "Beatriz Andrade", cor: "#db2777", tipo: "Videomaker" });
  fotografos.push(beatriz);
  const vendedores = mine("vendedores");

  const counts = new Map(colunas.map((c) => [c.id, mine("kanban_cards").filter((k) => k.coluna_id === c.id).length]));
  NOMES.forEach((nome, i) => {
    const formando = world.add("formandos", { tenant_id: tenant.id, nome_completo: nome, turma_nome: TURMAS[i % TURMAS.length] });
    const fotografo = fotografos[i % fotografos.length];
    // Days in production from 0 to 29, so every deadline level shows.
    const dias = (i * 7) % 30;
    const selecao = world.add("selecoes", {
      tenant_id: tenant.id, formando_id: formando.id, fotografo_id: fotografo.id, vendedor_id: vendedores[i % vendedores.length]?.id ?? null,
      status: "Concluida", liberado_app: 1, em_producao: 1, qtd_fotos_inclusas: 10, servico_nome: SERVICOS[i % SERVICOS.length],
      created_at: at(-dias - 12, 10), data_envio: at(-dias - 10, 18), data_conclusao: at(-dias - 2, 20),
      nome_convite: i % 4 === 0 ? nome.split(" ")[0] : null, valor_total: i % 3 === 0 ? 450 + i * 10 : 0,
    });
    const total = 8 + (i % 5);
    const selecionadas = Math.min(total, 4 + (i % 7));
    for (let n = 1; n <= total; n++) {
      world.add("selecao_fotos", {
        selecao_id: selecao.id, nome_arquivo: `IMG_${String(2000 + i * 20 + n)}.jpg`,
        selecionada: n <= selecionadas ? 1 : 0, favorita: n === 2 ? 1 : 0, convite: i % 4 === 0 && n === 1 ? 1 : 0,
        observacao: n === 1 && i % 5 === 0 ? "Suavizar a pele." : null,
      });
    }
    const coluna = colunas[i % colunas.length];
    const ordem = counts.get(coluna.id) ?? 0;
    counts.set(coluna.id, ordem + 1);
    world.add("kanban_cards", { selecao_id: selecao.id, coluna_id: coluna.id, ordem, entrada_producao: at(-dias, 9), moved_at: at(-Math.floor(dias / 2), 15) });
    world.add("kanban_historico", {
      selecao_id: selecao.id, coluna_destino_nome: colunas[0].nome, moved_at: at(-dias, 9), moved_by: "Demo Vamoli", observacao: "Enviada para a produção",
    });
  });

  // Today's shoots (besides the two of the main demo).
  const [marina, rafael] = fotografos;
  const today = (hora_inicio, hora_fim, status, fotografo, formandoIndex, extra = {}) => {
    const formando = world.add("formandos", { tenant_id: tenant.id, nome_completo: `${NOMES[formandoIndex].split(" ")[0]} ${["Lopes", "Neves", "Rocha", "Sales"][formandoIndex % 4]}` });
    return world.add("agendamentos", {
      tenant_id: tenant.id, hora_inicio, hora_fim, status, formando_id: formando.id, fotografo_id: fotografo?.id ?? null, ...extra,
    });
  };
  today("08:00", "09:00", "Realizado", marina, 0);
  today("09:00", "10:00", "Confirmado", marina, 1, { qtd_participantes: 2 });
  today("09:30", "10:30", "Pendente", marina, 2, { possui_pcd: 1 });
  today("11:00", null, "Pendente", marina, 3);
  today("10:00", "11:30", "Confirmado", rafael, 4, { qtd_pets: 1, servico_nome: "Ensaio externo", local: "Parque Villa-Lobos" });
  today("13:00", "14:00", "Cancelado", rafael, 5);
  today("15:00", "16:00", "Não Compareceu", rafael, 6);
  today("08:30", "10:00", "Pendente", beatriz, 7, { observacoes_internas: "Levar estabilizador." });
  today("14:00", "15:30", "Confirmado", beatriz, 8);
  today("19:00", "20:00", "Pendente", beatriz, 9);
  today("12:00", "13:00", "Pendente", null, 10);
}
