// Sending a flow's approved photos into one upload target (a delivery or a gallery): one photo
// rendered at a time while the target has at most six uploads waiting, the queue drained, up to
// three retry passes, and what is still failing reported. Photos the queue already finished for
// the target, or still holds for it, are not sent again, so a second attempt after an error or a
// restart sends only the rest.

import type { UploadTarget, UploadsValue } from "../uploads";
import type { EsteiraFoto } from "./state";

export const MAX_ACTIVE_PER_TARGET = 6;
export const RETRY_PASSES = 3;
const POLL_MS = 600;
const RETRY_PAUSE_MS = 500;
export const INTERRUPTED = "Envio interrompido.";

/** The name of a rendered photo: its file name with the last extension replaced by ".jpg". */
export const jpgNameOf = (name: string): string => {
  const dot = name.lastIndexOf(".");
  return `${dot > 0 ? name.slice(0, dot) : name}.jpg`;
};

export type SendDeps = {
  /** The queue as it is now (read again at every check). */
  uploads(): UploadsValue;
  /** The photo's file as it goes up. */
  fileOf(foto: EsteiraFoto): Promise<File>;
  progress(text: string): void;
  /** False once the screen is gone: waits then fail with "Envio interrompido.". */
  alive(): boolean;
  /**
   * The file names the target already holds, as its owner lists them. The queue forgets its
   * finished rows when the program starts again, so after a restart only the target can say
   * which photos went up before.
   */
  namesInTarget?: () => Promise<ReadonlySet<string>>;
  sleep?: (ms: number) => Promise<void>;
};

/** Sends the photos; answers how many could not be sent after the retry passes (0: all went up). */
export async function sendPhotos(deps: SendDeps, fotos: readonly EsteiraFoto[], target: UploadTarget): Promise<number> {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const rows = () => deps.uploads().items.filter((i) => i.target.kind === target.kind && i.target.id === target.id);
  const active = () => deps.uploads().activeCount(target.kind, target.id);
  const waitUntil = async (done: () => boolean) => {
    for (;;) {
      if (!deps.alive()) throw new Error(INTERRUPTED);
      if (done()) return;
      await sleep(POLL_MS);
    }
  };

  // The queue's list leaves out finished rows, and rows an earlier run of the program left behind
  // wait held until someone resumes them: ask the queue for every row of the target. A photo with
  // a finished or still live row is not rendered again (it would reach the target twice); the
  // held ones go up now, since sending this target is the user's word to resume them.
  const known = await deps.uploads().targetRows(target);
  if (known.some((r) => r.held)) await deps.uploads().resumeHeld(target);
  const sent = new Set(known.filter((r) => r.status !== "error").map((r) => Number(r.meta?.selecaoFotoId)));
  for (const row of known.filter((r) => r.status === "error")) await deps.uploads().removeItem(row.id);
  const there = deps.namesInTarget
    ? await deps.namesInTarget().catch((e: unknown) => {
        console.error("[esteira] falha ao listar o destino", e);
        return new Set<string>();
      })
    : new Set<string>();

  const failed: EsteiraFoto[] = [];
  const renderAndQueue = async (list: readonly EsteiraFoto[], label: (done: number) => string) => {
    let done = 0;
    for (const foto of list) {
      deps.progress(label(done));
      await waitUntil(() => active() <= MAX_ACTIVE_PER_TARGET);
      try {
        const file = await deps.fileOf(foto);
        await deps.uploads().addFiles(target, [{ file, meta: { selecaoFotoId: foto.selecaoFotoId } }]);
      } catch (e) {
        console.error("[esteira] falha ao exportar", foto.nomeArquivo, e);
        failed.push(foto);
      }
      done++;
    }
  };

  const todo = fotos.filter((f) => !sent.has(f.selecaoFotoId) && !there.has(jpgNameOf(f.nomeArquivo)));
  await renderAndQueue(todo, (done) => `Exportando em alta ${done}/${todo.length}…`);
  deps.progress("Enviando as últimas fotos…");
  await waitUntil(() => active() === 0);

  let left = 0;
  for (let pass = 1; pass <= RETRY_PASSES; pass++) {
    const errorRows = rows().filter((i) => i.status === "error");
    const renders = failed.splice(0);
    left = errorRows.length + renders.length;
    if (left === 0) return 0;
    const text = `Reenviando ${left} foto(s) que falharam (tentativa ${pass}/${RETRY_PASSES})…`;
    deps.progress(text);
    for (const row of errorRows) await deps.uploads().retryItem(row.id);
    await renderAndQueue(renders, () => text);
    await sleep(RETRY_PAUSE_MS);
    await waitUntil(() => active() === 0);
    left = rows().filter((i) => i.status === "error").length + failed.length;
  }
  return left;
}

export const stillFailingText = (n: number) =>
  `${n} foto(s) não puderam ser enviadas mesmo após ${RETRY_PASSES} tentativa(s) de reenvio automático. Verifique a conexão e tente novamente.`;
