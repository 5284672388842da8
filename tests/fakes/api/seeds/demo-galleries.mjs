// The demo's galleries: classes with their graduates, plans and extras; the two seeded galleries
// tied to their classes; one large gallery (a few hundred photos, some names repeated, a few
// failed face readings) and a handful of small ones of every category.

import { addDays } from "../dates.mjs";
import { galleryState, setFacial } from "../routes/galleries.mjs";

const TURMAS = [
  { id: 1, nome: "Medicina 2025", curso: "Medicina", codigo: "MED25", anoGraduella: 2025 },
  { id: 2, nome: "Direito 2025", curso: "Direito", codigo: "DIR25", anoGraduella: 2025 },
  { id: 3, nome: "Engenharia Civil 2025", curso: "Engenharia Civil", codigo: "ENG25", anoGraduella: 2025 },
];

export function demoGalleriesSeed(world) {
  const state = galleryState(world);
  const at = (days) => addDays(world.now(), days).toISOString();
  const byTurma = (nome) => world.where("formandos", (f) => f.turma_nome === nome);
  let usuario = 100;
  for (const t of TURMAS) {
    const formandos = byTurma(t.nome).map((f, i) => ({
      usuario_id: ++usuario, formando_id: f.id, nome: f.nome_completo, email: f.email_pessoal,
      // In Direito one graduate has no facial photo yet: its separation is not available.
      tem_facial: !(t.id === 2 && i === 1), foto: `/uploads/avatars/formando-${f.id}.png`,
    }));
    state.turmas.push({ ...t, formandos });
    state.planos.push({ id: t.id * 10 + 1, turma_id: t.id, nome: "Plano Ouro" }, { id: t.id * 10 + 2, turma_id: t.id, nome: "Plano Prata" });
    state.extras.push({ id: t.id * 10 + 5, turma_id: t.id, nome: "Álbum extra" }, { id: t.id * 10 + 6, turma_id: t.id, nome: "Making of" });
  }

  const named = (nome) => world.all("galerias").find((g) => g.nome === nome);
  const colacao = named("Colação Medicina 2025");
  if (colacao) {
    Object.assign(colacao, { codigo_turma_id: 1, reconhecimento_facial_ativo: 1, is_publica: 1, descricao: "Cerimônia de colação de grau." });
    world.where("galeria_fotos", (f) => f.galeria_id === colacao.id).forEach((f, i) => {
      f.face_indexed = i < 9;
    });
  }
  const baile = named("Baile Direito 2025");
  if (baile) Object.assign(baile, { codigo_turma_id: 2, reconhecimento_facial_ativo: 1, storage_provider_type: "s3" });

  const formatura = world.add("galerias", {
    nome: "Formatura Engenharia Civil 2025", codigo_turma_id: 3, reconhecimento_facial_ativo: 1, is_publica: 1,
    descricao: "Baile e cerimônia.", created_at: at(-3),
  });
  for (let n = 1; n <= 320; n++) {
    // Every 50th photo repeats the name of the one before it: the duplicate finder has work to do.
    const k = n % 50 === 0 ? n - 1 : n;
    world.add("galeria_fotos", {
      galeria_id: formatura.id, nome_original: `ENG_${String(k).padStart(4, "0")}.jpg`, nome_arquivo: `eng_${String(k).padStart(4, "0")}.jpg`,
      face_count: n % 5 === 0 ? 0 : (n % 3) + 1, face_indexed: n <= 250, storage_provider: "s3", tamanho_bytes: 4_200_000 + n * 1_000,
    });
  }
  setFacial(world, formatura.id, { pendente: 3, desistiu: 1 });

  world.add("galerias", { nome: "Ensaio externo Odontologia", categoria: "video-local", created_at: at(-20) });
  world.add("galerias", {
    nome: "Seleção Direito 2025", categoria: "selecao-pedido", codigo_turma_id: 2, is_publica: 0, restricao_plano_ativa: 1,
    planos: [21], created_at: at(-30),
  });
  world.add("galerias", { nome: "Vídeos da festa", categoria: "video", created_at: at(-40) });
}
