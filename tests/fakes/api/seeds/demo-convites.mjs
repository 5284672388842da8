// The demo's invitations: a class of a dozen graduates whose selections carry invitation photos
// (JPEG portraits made on demand), names with accents and apostrophes and two namesakes (the
// output must not overwrite one with the other), the class's saved template over an art PNG with
// two transparent windows, one company model, and the photos of an existing gallery linked to
// their graduates, for the gallery origin.

import { addConviteTurma, addTemplate, ARTE_JANELAS, conviteState } from "../routes/convites.mjs";

export const TURMA_CONVITE = { id: 4, nome: "Medicina 2026", curso: "Medicina", codigo: "MED26", anoGraduella: 2026 };

// [name, name chosen for the invitation, invitation photos]
const FORMANDOS = [
  ["Ana D'Ávila Souza", null, 1],
  ["Ana Souza", null, 1],
  ["Ana Souza", "Aninha Souza", 1],
  ["Bruno Conceição", null, 2],
  ["Caio Araújo Lima", "Caio Araújo", 1],
  ["Débora O'Neill Castro", null, 1],
  ["Érica Simões", null, 1],
  ["Fábio Gonçalves da Silva", "Fábio Gonçalves", 1],
  ["Helena Brandão e Sá", null, 1],
  ["Íris Magalhães", null, 1],
  ["João Vítor Peçanha", null, 1],
  ["Lúcia Ferraz dos Santos", null, 1],
];

const mm = (fraction, size) => Math.round(fraction * size * 10) / 10;

const sombra = () => ({ ativa: false, x: 0, y: 1, desfoque: 2, cor: "rgba(0,0,0,0.35)" });
const filtro = () => ({ brilho: 1, contraste: 1, saturacao: 1, sepia: 0, desfoque: 0 });
const base = (id, tipo, nome, x, y, largura, altura) => ({ id, tipo, nome, x, y, largura, altura, rotacao: 0, opacidade: 1, visivel: true, travado: false });

function foto(id, nome, box, forma) {
  return {
    ...base(id, "foto", nome, ...box), indiceFoto: 0, encaixe: "cover", forma, raio: 0, borda: { largura: 0, cor: "#ffffff" },
    sombra: sombra(), filtro: filtro(), espelhar: false, zoom: 1, offsetX: 0, offsetY: 0, mascaraUrl: null,
  };
}

function texto(id, nome, texto, box, extra = {}) {
  return {
    ...base(id, "texto", nome, ...box), texto, fonte: "Georgia, 'Times New Roman', serif", tamanho: 14, peso: 400, italico: false,
    sublinhado: false, cor: "#1a1a1a", alinhamento: "centro", alinhamentoVertical: "meio", alturaLinha: 1.2, espacamento: 0,
    caixa: "normal", autoAjuste: true, quebrar: true, contorno: { largura: 0, cor: "#000000" }, sombra: sombra(), fundo: null, fundoRaio: 0,
    ...extra,
  };
}

const campos = () => [
  { chave: "data_evento", label: "Data do evento", valor: "" },
  { chave: "local", label: "Local", valor: "" },
  { chave: "horario", label: "Horário", valor: "" },
];

function layoutDaTurma(stamp) {
  const [w, h] = [100, 150];
  const { retrato: r, medalhao: m } = ARTE_JANELAS;
  // The photos sit under the art with 1 mm of overlap around each window.
  const retrato = [mm(r.x, w) - 1, mm(r.y, h) - 1, mm(r.largura, w) + 2, mm(r.altura, h) + 2];
  const lado = mm(2 * m.r, w) + 2;
  const medalhao = [mm(m.cx, w) - lado / 2, mm(m.cy, h) - lado / 2, lado, lado];
  const elementos = [
    foto("foto_seed0001retrato", "Foto do formando", retrato, "retangulo"),
    foto("foto_seed0002medalha", "Foto no vazado 2", medalhao, "circulo"),
    texto("texto_seed0003nome", "Nome", "{nome_convite}", [10, 121, 80, 12], { tamanho: 18, caixa: "capitalizado" }),
    texto("texto_seed0004turma", "Turma", "{curso} · {ano}", [10, 134, 80, 8], { tamanho: 10, cor: "#6b6b6b", caixa: "maiusculas", espacamento: 1.5 }),
  ];
  return {
    version: 1, id: "tpl_seed0001med26", serverId: null, nome: "Convite Medicina 2026", descricao: "Arte aprovada pela comissão.",
    codigoTurmaId: TURMA_CONVITE.id, turmaNome: TURMA_CONVITE.nome,
    pagina: { largura: w, altura: h, dpi: 300, sangria: 0, fundo: "#ffffff", marcasCorte: false },
    arte: { url: null, dataUrl: null, s3Key: null, largura: 1000, altura: 1500, encaixe: "cover", opacidade: 1, camada: "frente", ordem: 2 },
    elementos, campos: campos(), padraoNomeArquivo: "{indice}-{nome}", atualizadoEm: stamp,
  };
}

function modeloDaEmpresa(stamp) {
  return {
    version: 1, id: "tpl_seed0002modelo", serverId: null, nome: "Modelo clássico", descricao: "Foto grande, nome e turma.",
    codigoTurmaId: null, turmaNome: null,
    pagina: { largura: 100, altura: 150, dpi: 300, sangria: 0, fundo: "#fbf8f1", marcasCorte: false },
    arte: { url: null, dataUrl: null, s3Key: null, largura: null, altura: null, encaixe: "cover", opacidade: 1, camada: "fundo", ordem: null },
    elementos: [
      { ...foto("foto_seed0005modelo", "Foto do formando", [10, 10, 80, 100], "arredondado"), raio: 3 },
      {
        ...base("forma_seed0006linha", "forma", "Forma", 30, 112, 40, 2), forma: "linha", cor: "#d4af37", raio: 0,
        borda: { largura: 0.4, cor: "#000000" }, sombra: sombra(),
      },
      texto("texto_seed0007nome", "Nome", "{nome_convite}", [10, 116, 80, 14], { tamanho: 18, caixa: "capitalizado" }),
      texto("texto_seed0008turma", "Turma", "{turma}", [10, 131, 80, 8], { tamanho: 10, cor: "#6b6b6b", caixa: "maiusculas", espacamento: 1.5 }),
    ],
    campos: campos(), padraoNomeArquivo: "{indice}-{nome}", atualizadoEm: stamp,
  };
}

export function demoConvitesSeed(world, tenant) {
  const stamp = world.now().toISOString();
  const turma = addConviteTurma(world, tenant.id, { ...TURMA_CONVITE, formandos: FORMANDOS });

  const arte = "/uploads/convites/artes/medicina-2026.png";
  addTemplate(world, {
    tenant_id: tenant.id, nome: "Convite Medicina 2026", descricao: "Arte aprovada pela comissão.", codigo_turma_id: turma.id,
    turma_nome: turma.nome, layout: layoutDaTurma(stamp), arte_url: arte, arte_s3_key: "convites/artes/seed/medicina-2026.png",
    arte_largura: 1000, arte_altura: 1500,
  });
  addTemplate(world, { tenant_id: tenant.id, nome: "Modelo clássico", descricao: "Foto grande, nome e turma.", layout: modeloDaEmpresa(stamp) });

  // The gallery origin: the colação photos of Medicina 2025, each linked to one of its graduates.
  const colacao = world.all("galerias").find((g) => g.nome === "Colação Medicina 2025" && g.codigo_turma_id != null);
  const medicina = world.where("formandos", (f) => f.turma_nome === "Medicina 2025" && f.tenant_id === tenant.id);
  if (colacao && medicina.length) {
    world.where("galeria_fotos", (f) => f.galeria_id === colacao.id).forEach((f, i) => {
      conviteState(world).vinculos.push({ galeria_foto_id: f.id, formando_id: medicina[i % medicina.length].id });
    });
  }
}
