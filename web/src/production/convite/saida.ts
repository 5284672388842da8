// One output run of the invitation flow: every included row rendered once at full resolution,
// then sent to each marked destination in a fixed order (folder, PDF, gallery, deliveries,
// approval), and what was generated recorded without waiting. The bridge, the dialogs, the API
// and the upload queue come in as dependencies, so the whole run is tested without a window.

import { base64OfBytes } from "../../lib/base64";
import type { GeradoRecord } from "./api";
import { buildConvitePdf, jpegSize, sheetGrid, type ConvitePdfImage } from "./pdf";
import { folderName, safeConviteFileName, sheetByName, splitPath, uniqueFileNames } from "./output";
import type { ConvitePrefs } from "./prefs";
import type { ConviteItem, ConviteLayout } from "./types";
import { conviteValues, fillPattern } from "./variables";
import { messageOf } from "./errors";
import { answeredId } from "../../lib/ids";

export type SaidaDestinos = { pasta: boolean; pdf: boolean; galeria: boolean; entrega: boolean; aprovacao: boolean };

/** The run's choices: the output preferences, the destinations and the texts of the gallery and approval. */
export type SaidaConfig = Omit<ConvitePrefs, "codigoTurmaId"> & {
  destinos: SaidaDestinos;
  galeriaNome: string;
  titulo: string;
  instrucoes: string;
  dataLimite: string;
  notificarPush: boolean;
  /** Files picked on this computer that could not be read: their rows count as without a photo. */
  indisponiveis?: ReadonlySet<string>;
};

export type SaidaFase = "render" | "gravando" | "pdf" | "upload";

export type UploadFile = { file: File };

export type SaidaDeps = {
  renderBlob(layout: ConviteLayout, item: ConviteItem, options: { formato: "jpg" | "png"; qualidade: number; indice: number; total: number }): Promise<Blob>;
  blobBytes(blob: Blob): Promise<Uint8Array>;
  /** Writes the bytes as dir/filename (replacing a file of that name); answers the written path. */
  saveFile(dir: string, filename: string, bytes: Uint8Array): Promise<unknown>;
  /** The save dialog for the PDF; null when cancelled. */
  choosePdfPath(defaultName: string): Promise<string | null>;
  createGaleria(body: {
    nome: string; descricao: string; tipo: string; categoria: string; codigo_turma_id: number | null; is_publica: boolean;
    reconhecimento_facial_ativo: boolean;
  }): Promise<{ id: number | string; nome?: string | null }>;
  createEntrega(selecaoId: number): Promise<{ Id?: number | string | null; id?: number | string | null } | null | undefined>;
  addFiles(target: { kind: "gallery" | "entrega"; id: number; nome: string }, files: File[]): Promise<void>;
  sendAprovacao(body: Record<string, unknown>): Promise<{ aprovacao_id?: number; enviados?: number; notificados?: number; falhas?: unknown[] } | null>;
  registerGerados(itens: GeradoRecord[]): Promise<unknown>;
  progress(fase: SaidaFase, text: string): void;
  log(message: string, error: unknown): void;
};

export type SaidaTurma = { id: number | null; nome: string | null };

type Rendered = {
  item: ConviteItem;
  blob: Blob;
  /** File name with the chosen format's extension, unique within the run. */
  arquivo: string;
  /** The JPEG of the row: the blob itself for JPEG output, a second render otherwise (made on demand). */
  jpeg: () => Promise<Blob>;
};


const isHighRes = (item: ConviteItem, indisponiveis: ReadonlySet<string>) => {
  const main = item.fotos[0];
  if (main?.localPath && indisponiveis.has(main.localPath)) return false;
  return Boolean(main && (main.localPath || main.url));
};

const withExtension = (name: string, ext: string) => name.replace(/\.[^.]+$/, "") + `.${ext}`;

/** The output run; answers the summary lines. Failures not handled per destination reject it. */
export async function runConviteSaida(
  layout: ConviteLayout,
  itens: readonly ConviteItem[],
  turma: SaidaTurma,
  config: SaidaConfig,
  deps: SaidaDeps,
): Promise<string[]> {
  const { destinos } = config;
  const total = itens.length;
  const ext = config.formato === "png" ? "png" : "jpg";
  const records: GeradoRecord[] = [];
  const lines: string[] = [];
  const turmaNome = turma.nome ?? "";
  const base = { template_id: layout.serverId, codigo_turma_id: turma.id };
  const pattern = layout.padraoNomeArquivo || "{indice}-{nome}";
  const unique = uniqueFileNames();

  // 1. Render every included row once.
  const rendered: Rendered[] = [];
  for (const [i, item] of itens.entries()) {
    deps.progress("render", `Montando os convites em alta ${i}/${total}…`);
    const blob = await deps.renderBlob(layout, item, { formato: config.formato, qualidade: config.qualidade, indice: i, total });
    const arquivo = unique(safeConviteFileName(fillPattern(pattern, conviteValues(layout, item, i, total)), ext));
    let again: Promise<Blob> | null = null;
    const jpeg = () =>
      config.formato === "jpg"
        ? Promise.resolve(blob)
        : (again ??= deps.renderBlob(layout, item, { formato: "jpg", qualidade: config.qualidade, indice: i, total }));
    rendered.push({ item, blob, arquivo, jpeg });
  }
  deps.progress("render", `Montando os convites em alta ${total}/${total}…`);

  // 2. Folder.
  if (destinos.pasta && config.pastaDestino) {
    const dir = config.pastaDestino;
    for (const [i, r] of rendered.entries()) {
      deps.progress("gravando", `Gravando na pasta ${i + 1}/${total}…`);
      await deps.saveFile(dir, r.arquivo, await deps.blobBytes(r.blob));
      const main = r.item.fotos[0];
      const fromSelection = main && (!main.origem || main.origem === "convite" || main.origem === "selecao");
      records.push({
        ...base, selecao_id: r.item.selecaoId, selecao_foto_id: fromSelection ? main.fotoId : null, formando_id: r.item.formandoId,
        formando_nome: r.item.formandoNome, destino: "pasta", arquivo: r.arquivo,
      });
    }
    lines.push(`${rendered.length} arquivo(s) em ${folderName(dir)}`);
  }

  // 3. PDF.
  if (destinos.pdf) {
    deps.progress("pdf", "Montando o PDF…");
    const sangria = layout.pagina.sangria;
    const w = layout.pagina.largura + 2 * sangria;
    const h = layout.pagina.altura + 2 * sangria;
    const images: ConvitePdfImage[] = [];
    for (const r of rendered) {
      const jpeg = await deps.blobBytes(await r.jpeg());
      const { largura, altura } = jpegSize(jpeg);
      images.push({ jpeg, larguraPx: largura, alturaPx: altura });
    }
    const sheet = sheetByName(config.pdfFolha);
    const folha = { largura: sheet.largura, altura: sheet.altura, margem: config.pdfMargem, espacamento: config.pdfEspacamento };
    const pdf = buildConvitePdf(images, {
      modo: config.pdfModo, conviteLargura: w, conviteAltura: h, titulo: `Convites ${turmaNome}`.trim(), sangria,
      folha: config.pdfModo === "folha" ? { ...folha, ...sheetGrid(folha, w, h), marcasCorte: config.pdfMarcasCorte } : null,
    });
    images.length = 0;
    const path = await deps.choosePdfPath(safeConviteFileName(`convites-${turmaNome || "turma"}`, "pdf"));
    if (path) {
      const { dir, filename } = splitPath(path);
      await deps.saveFile(dir, filename, pdf);
      lines.push(`PDF com ${rendered.length} convite(s) salvo`);
      records.push({ ...base, destino: "pdf", arquivo: filename });
    } else {
      lines.push("PDF cancelado no diálogo de salvar");
    }
  }

  // 4. Gallery.
  if (destinos.galeria) {
    deps.progress("upload", "Preparando os envios…");
    const created = await deps.createGaleria({
      nome: config.galeriaNome.trim() || `Convites ${turmaNome}`.trim(),
      descricao: `Convites gerados pela Esteira de Convite (layout ${layout.nome}).`,
      tipo: "photoshoot", categoria: "fotos", codigo_turma_id: turma.id, is_publica: false, reconhecimento_facial_ativo: false,
    });
    const galeriaId = answeredId(created?.id);
    if (galeriaId == null) throw new Error("Resposta inválida ao criar a galeria.");
    const nome = created.nome || config.galeriaNome.trim() || `Convites ${turmaNome}`.trim();
    const type = ext === "png" ? "image/png" : "image/jpeg";
    await deps.addFiles({ kind: "gallery", id: galeriaId, nome }, rendered.map((r) => new File([r.blob], r.arquivo, { type })));
    for (const r of rendered) {
      records.push({ ...base, selecao_id: r.item.selecaoId, formando_id: r.item.formandoId, formando_nome: r.item.formandoNome, destino: "galeria", arquivo: r.arquivo });
    }
    lines.push(`Galeria "${nome}" criada — ${rendered.length} envio(s) na fila`);
  }

  // 5. Deliveries.
  if (destinos.entrega) {
    deps.progress("upload", "Preparando os envios…");
    let queued = 0;
    const semSelecao = rendered.filter((r) => r.item.selecaoId == null).length;
    for (const r of rendered) {
      if (r.item.selecaoId == null) continue;
      try {
        const created = await deps.createEntrega(r.item.selecaoId);
        const id = answeredId(created?.Id ?? created?.id);
        if (id == null) throw new Error("A entrega criada não tem id.");
        const arquivo = withExtension(r.arquivo, "jpg");
        await deps.addFiles({ kind: "entrega", id, nome: `Entrega #${id}` }, [new File([await r.jpeg()], arquivo, { type: "image/jpeg" })]);
        records.push({ ...base, selecao_id: r.item.selecaoId, formando_id: r.item.formandoId, formando_nome: r.item.formandoNome, destino: "entrega", arquivo });
        queued++;
      } catch (e) {
        deps.log("[convite] falha ao preparar a entrega", e);
      }
    }
    lines.push(`${queued} convite(s) na fila das entregas${semSelecao > 0 ? ` · ${semSelecao} sem seleção vinculada` : ""}`);
  }

  // 6. Approval.
  if (destinos.aprovacao) {
    deps.progress("upload", "Preparando os envios…");
    const linked = rendered.filter((r) => r.item.formandoId != null);
    if (linked.length === 0) {
      lines.push("Aprovação não enviada: nenhum convite tem formando vinculado");
    } else {
      try {
        const itensAprovacao = [];
        for (const r of linked) {
          itensAprovacao.push({
            formando_id: r.item.formandoId, formando_nome: r.item.formandoNome, email: r.item.email, selecao_id: r.item.selecaoId,
            nome_arquivo: withExtension(r.arquivo, "jpg"), arquivo: base64OfBytes(await deps.blobBytes(await r.jpeg())), mime_type: "image/jpeg",
          });
        }
        const answer = await deps.sendAprovacao({
          codigo_turma_id: turma.id, template_id: layout.serverId, titulo: config.titulo, instrucoes: config.instrucoes.trim() || null,
          data_limite: config.dataLimite || null, notificar_push: config.notificarPush, itens: itensAprovacao,
        });
        const notificados = Number(answer?.notificados ?? 0);
        const falhas = Array.isArray(answer?.falhas) ? answer.falhas.length : 0;
        lines.push(
          `Aprovação #${answer?.aprovacao_id ?? ""} enviada a ${answer?.enviados ?? 0} formando(s)` +
            (notificados > 0 ? ` · ${notificados} notificado(s)` : "") + (falhas > 0 ? ` · ${falhas} falha(s)` : ""),
        );
        for (const item of itensAprovacao) {
          records.push({ ...base, selecao_id: item.selecao_id, formando_id: item.formando_id, formando_nome: item.formando_nome, destino: "aprovacao", arquivo: item.nome_arquivo });
        }
      } catch (e) {
        lines.push(`Aprovação não enviada: ${messageOf(e) || "falha no servidor"}`);
      }
      const fora = rendered.length - linked.length;
      if (fora > 0) lines.push(`${fora} convite(s) sem formando ficaram fora da aprovação`);
    }
  }

  const semAlta = itens.filter((i) => !isHighRes(i, config.indisponiveis ?? new Set())).length;
  if (semAlta > 0) lines.push(`⚠ ${semAlta} convite(s) sem foto em alta (impressos da miniatura)`);

  if (records.length > 0) {
    deps.registerGerados(records).catch((e) => deps.log("[convite] falha ao registrar o lote", e));
  }
  return lines;
}

/** The folder's save command with the bytes as one base64 text. */
export const base64Saver =
  (save: (dir: string, filename: string, dataBase64: string) => Promise<unknown>) =>
  (dir: string, filename: string, bytes: Uint8Array) =>
    save(dir, filename, base64OfBytes(bytes));
