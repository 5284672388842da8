import { describe, expect, test } from "vitest";
import { solidJpeg } from "../../../../tests/fakes/api/jpeg.mjs";
import { readBytes } from "../../imaging";
import { defaultConviteLayout } from "./layout";
import { runConviteSaida, type SaidaConfig, type SaidaDeps } from "./saida";
import type { ConviteItem } from "./types";

const JPEG = solidJpeg(16, 24, [10, 200, 30]);

function item(id: number, nome: string, fields: Partial<ConviteItem> = {}): ConviteItem {
  return {
    id: `u${id}`, formandoId: id, formandoNome: nome, nomeConvite: null, email: `f${id}@x.test`, turmaNome: "Medicina 2026",
    turmaCodigo: "MED26", selecaoId: 100 + id, enquadramento: {}, overrides: {}, incluir: true,
    fotos: [{ fotoId: 500 + id, nomeArquivo: "a.jpg", url: "https://x/a.jpg", thumbUrl: "https://x/a-mini.jpg", origem: "convite" }],
    ...fields,
  };
}

const config = (changes: Partial<SaidaConfig> = {}): SaidaConfig => ({
  destinos: { pasta: true, pdf: false, galeria: false, entrega: false, aprovacao: false },
  pastaDestino: "/home/ana/Convites", formato: "jpg", qualidade: 0.9, pdfModo: "folha", pdfFolha: "A4 retrato", pdfMargem: 10,
  pdfEspacamento: 4, pdfMarcasCorte: true, galeriaNome: "", titulo: "Convite de graduella · Medicina 2026", instrucoes: " ",
  dataLimite: "", notificarPush: true, ...changes,
});

function fakeDeps(overrides: Partial<SaidaDeps> = {}) {
  const calls: string[] = [];
  const saved: Array<{ dir: string; filename: string; bytes: Uint8Array }> = [];
  const renders: string[] = [];
  const logged: string[] = [];
  let registered: unknown[] = [];
  let aprovacao: Record<string, unknown> | null = null;
  const deps: SaidaDeps = {
    renderBlob: async (_l, it, o) => {
      renders.push(`${it.formandoNome}:${o.formato}:${o.indice}/${o.total}`);
      return new Blob([o.formato === "jpg" ? JPEG : new Uint8Array([0x89, 0x50])], { type: o.formato === "jpg" ? "image/jpeg" : "image/png" });
    },
    blobBytes: readBytes,
    saveFile: async (dir, filename, bytes) => {
      calls.push(`save ${filename}`);
      saved.push({ dir, filename, bytes });
    },
    choosePdfPath: async (name) => {
      calls.push(`dialog ${name}`);
      return `/tmp/${name}`;
    },
    createGaleria: async (body) => {
      calls.push(`galeria ${body.nome}`);
      return { id: 77, nome: body.nome };
    },
    createEntrega: async (selecaoId) => {
      calls.push(`entrega ${selecaoId}`);
      return { Id: selecaoId + 1000 };
    },
    addFiles: async (target, files) => void calls.push(`fila ${target.kind}:${target.id}:${target.nome} ${files.map((f) => f.name).join(",")}`),
    sendAprovacao: async (body) => {
      calls.push("aprovacao");
      aprovacao = body;
      return { aprovacao_id: 9, enviados: (body.itens as unknown[]).length, notificados: 2, falhas: [] };
    },
    registerGerados: async (itens) => {
      registered = itens;
    },
    progress: () => {},
    log: (message) => void logged.push(message),
    ...overrides,
  };
  return { deps, calls, saved, renders, logged, registered: () => registered, aprovacao: () => aprovacao };
}

const layout = () => ({ ...defaultConviteLayout({ id: 4, nome: "Medicina 2026" }), serverId: 31, padraoNomeArquivo: "{nome}" });
const turma = { id: 4, nome: "Medicina 2026" };

describe("the output run", () => {
  test("every destination, in order, with names unique within the run and a record for each file", async () => {
    const itens = [
      item(1, "Ana Souza"),
      item(2, "Ana Souza", { fotos: [] }),
      item(3, "Érica D'Ávila", { formandoId: null, selecaoId: null }),
    ];
    const fake = fakeDeps();
    const lines = await runConviteSaida(layout(), itens, turma, config({
      destinos: { pasta: true, pdf: true, galeria: true, entrega: true, aprovacao: true },
    }), fake.deps);

    expect(fake.calls).toEqual([
      "save Ana-Souza.jpg", "save Ana-Souza-2.jpg", "save Erica-DAvila.jpg",
      "dialog convites-Medicina-2026.pdf", "save convites-Medicina-2026.pdf",
      "galeria Convites Medicina 2026", "fila gallery:77:Convites Medicina 2026 Ana-Souza.jpg,Ana-Souza-2.jpg,Erica-DAvila.jpg",
      "entrega 101", "fila entrega:1101:Entrega #1101 Ana-Souza.jpg", "entrega 102", "fila entrega:1102:Entrega #1102 Ana-Souza-2.jpg",
      "aprovacao",
    ]);
    expect(lines).toEqual([
      "3 arquivo(s) em Convites",
      "PDF com 3 convite(s) salvo",
      'Galeria "Convites Medicina 2026" criada — 3 envio(s) na fila',
      "2 convite(s) na fila das entregas · 1 sem seleção vinculada",
      "Aprovação #9 enviada a 2 formando(s) · 2 notificado(s)",
      "1 convite(s) sem formando ficaram fora da aprovação",
      "⚠ 1 convite(s) sem foto em alta (impressos da miniatura)",
    ]);
    // JPEG output is rendered once per row and reused by every destination.
    expect(fake.renders).toEqual(["Ana Souza:jpg:0/3", "Ana Souza:jpg:1/3", "Érica D'Ávila:jpg:2/3"]);
    expect(fake.saved[0]!.dir).toBe("/home/ana/Convites");
    expect(fake.saved[3]).toMatchObject({ dir: "/tmp", filename: "convites-Medicina-2026.pdf" });
    expect(new TextDecoder().decode(fake.saved[3]!.bytes.subarray(0, 8))).toBe("%PDF-1.4");

    const body = fake.aprovacao()!;
    expect(body).toMatchObject({ codigo_turma_id: 4, template_id: 31, instrucoes: null, data_limite: null, notificar_push: true });
    const first = (body.itens as Array<Record<string, unknown>>)[0]!;
    expect(first).toMatchObject({ formando_id: 1, nome_arquivo: "Ana-Souza.jpg", mime_type: "image/jpeg", selecao_id: 101 });
    expect(first.arquivo).toBe(Buffer.from(JPEG).toString("base64"));

    await Promise.resolve();
    const records = fake.registered() as Array<Record<string, unknown>>;
    expect(records.map((r) => r.destino)).toEqual([
      "pasta", "pasta", "pasta", "pdf", "galeria", "galeria", "galeria", "entrega", "entrega", "aprovacao", "aprovacao",
    ]);
    expect(records[0]).toEqual({
      template_id: 31, codigo_turma_id: 4, selecao_id: 101, selecao_foto_id: 501, formando_id: 1, formando_nome: "Ana Souza",
      destino: "pasta", arquivo: "Ana-Souza.jpg",
    });
    expect(records[3]).toEqual({ template_id: 31, codigo_turma_id: 4, destino: "pdf", arquivo: "convites-Medicina-2026.pdf" });
  });

  test("PNG files with the PDF render each invitation twice: PNG for the folder, JPEG for the PDF", async () => {
    const fake = fakeDeps();
    await runConviteSaida(layout(), [item(1, "Ana"), item(2, "Bia")], turma, config({
      formato: "png", destinos: { pasta: true, pdf: true, galeria: false, entrega: false, aprovacao: false },
    }), fake.deps);
    expect(fake.renders).toEqual(["Ana:png:0/2", "Bia:png:1/2", "Ana:jpg:0/2", "Bia:jpg:1/2"]);
    expect(fake.saved.map((s) => s.filename)).toEqual(["Ana.png", "Bia.png", "convites-Medicina-2026.pdf"]);
  });

  test.each([
    ["a cancelled PDF dialog", { choosePdfPath: async () => null }, { pdf: true }, ["PDF cancelado no diálogo de salvar"]],
    ["an approval without any graduate sends nothing", {}, { aprovacao: true }, ["Aprovação não enviada: nenhum convite tem formando vinculado"]],
  ] as const)("%s", async (_, overrides, destinos, expected) => {
    const fake = fakeDeps(overrides);
    const lines = await runConviteSaida(layout(), [item(1, "Ana", { formandoId: null })], turma, config({
      destinos: { pasta: false, pdf: false, galeria: false, entrega: false, aprovacao: false, ...destinos },
    }), fake.deps);
    expect(lines).toEqual(expected);
    expect(fake.calls.filter((c) => c === "aprovacao")).toEqual([]);
  });

  test("a failed approval and a failed delivery do not stop the run", async () => {
    const fake = fakeDeps({
      sendAprovacao: async () => {
        throw new Error("Serviço indisponível.");
      },
      createEntrega: async (id) => (id === 101 ? {} : { id: 5 }),
    });
    const lines = await runConviteSaida(layout(), [item(1, "Ana"), item(2, "Bia")], turma, config({
      destinos: { pasta: false, pdf: false, galeria: false, entrega: true, aprovacao: true },
    }), fake.deps);
    expect(lines).toEqual(["1 convite(s) na fila das entregas", "Aprovação não enviada: Serviço indisponível."]);
    expect(fake.logged).toEqual(["[convite] falha ao preparar a entrega"]);
  });

  test("a gallery or delivery answered without a usable id queues nothing under NaN", async () => {
    const fake = fakeDeps({ createGaleria: async () => ({ nome: "Convites" }) as never });
    await expect(runConviteSaida(layout(), [item(1, "Ana")], turma, config({
      destinos: { pasta: false, pdf: false, galeria: true, entrega: false, aprovacao: false },
    }), fake.deps)).rejects.toThrow("Resposta inválida ao criar a galeria.");
    expect(fake.calls.filter((c) => c.startsWith("fila"))).toEqual([]);

    const entrega = fakeDeps({ createEntrega: async () => ({ id: "abc" }) as never });
    const lines = await runConviteSaida(layout(), [item(1, "Ana")], turma, config({
      destinos: { pasta: false, pdf: false, galeria: false, entrega: true, aprovacao: false },
    }), entrega.deps);
    expect(lines).toEqual(["0 convite(s) na fila das entregas"]);
    expect(entrega.calls.filter((c) => c.startsWith("fila"))).toEqual([]);
  });

  test("a file that cannot be written stops the run with the command's message", async () => {
    const fake = fakeDeps({ saveFile: async () => Promise.reject(new Error("Sem permissão para gravar na pasta.")) });
    await expect(runConviteSaida(layout(), [item(1, "Ana")], turma, config(), fake.deps)).rejects.toThrow("Sem permissão para gravar na pasta.");
    expect(fake.registered()).toEqual([]);
  });
});
