// Sending a flow's approved photos into one upload target (a delivery or a gallery): one photo
// rendered at a time while the target has at most six uploads waiting, the queue drained, up to
// three retry passes, and what is still failing reported. A second attempt after an error or a
// restart sends only the rest: what the queue finished or still holds for the target, and what
// this flow recorded as sent, is not sent again. Only this flow's own uploads count: a file of the
// same name already in the target (a manual upload, another camera's IMG_0001.jpg) is no reason
// to leave a photo out.

import type { TargetRow, UploadTarget, UploadsValue } from "../uploads";
import { randomId } from "../uploads";
import type { EsteiraFoto, EsteiraState } from "./state";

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
  /** The photos this flow recorded as sent into the target on earlier attempts. */
  sentBefore?: readonly number[];
  /** Records photos whose upload the queue has just been seen to finish. */
  recordSent?: (ids: number[]) => void;
  /**
   * The idempotency key of a photo's upload. Stable for one photo of one flow, so that a photo
   * sent again after a restart forgot its finished row is answered by the server with the copy
   * it already made, never stored twice.
   */
  keyOf?: (foto: EsteiraFoto) => string;
  sleep?: (ms: number) => Promise<void>;
};

/** Sends the photos; answers how many could not be sent after the retry passes (0: all went up). */
export async function sendPhotos(deps: SendDeps, fotos: readonly EsteiraFoto[], target: UploadTarget): Promise<number> {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const rows = () => deps.uploads().items.filter((i) => i.target.kind === target.kind && i.target.id === target.id);
  const active = () => deps.uploads().activeCount(target.kind, target.id);
  // Finished rows are seen only while the queue keeps them: each look records them.
  const wanted = new Set(fotos.map((f) => f.selecaoFotoId));
  const recorded = new Set((deps.sentBefore ?? []).filter((id) => wanted.has(id)));
  const record = (rows: readonly TargetRow[]) => {
    const fresh = [...new Set(rows.filter((r) => r.status === "done").map((r) => Number(r.meta?.selecaoFotoId)))]
      .filter((id) => wanted.has(id) && !recorded.has(id));
    if (fresh.length === 0) return;
    for (const id of fresh) recorded.add(id);
    deps.recordSent?.(fresh);
  };
  const look = async () => record(await deps.uploads().targetRows(target));
  const waitUntil = async (done: () => boolean) => {
    for (;;) {
      if (!deps.alive()) throw new Error(INTERRUPTED);
      await look();
      if (done()) return;
      await sleep(POLL_MS);
    }
  };

  // The queue's list leaves out finished rows, and rows an earlier run of the program left behind
  // wait held until someone resumes them: ask the queue for every row of the target. A photo with
  // a finished or still live row is not rendered again (it would reach the target twice); the
  // held ones go up now, since sending this target is the user's word to resume them.
  const known = await deps.uploads().targetRows(target);
  record(known);
  if (known.some((r) => r.held)) await deps.uploads().resumeHeld(target);
  const sent = new Set(known.filter((r) => r.status !== "error").map((r) => Number(r.meta?.selecaoFotoId)));
  for (const row of known.filter((r) => r.status === "error")) await deps.uploads().removeItem(row.id);

  const failed: EsteiraFoto[] = [];
  const renderAndQueue = async (list: readonly EsteiraFoto[], label: (done: number) => string) => {
    let done = 0;
    for (const foto of list) {
      deps.progress(label(done));
      await waitUntil(() => active() <= MAX_ACTIVE_PER_TARGET);
      try {
        const file = await deps.fileOf(foto);
        const key = deps.keyOf?.(foto);
        await deps.uploads().addFiles(target, [{ file, meta: { selecaoFotoId: foto.selecaoFotoId }, ...(key ? { clientUploadId: key } : {}) }]);
      } catch (e) {
        console.error("[esteira] falha ao exportar", foto.nomeArquivo, e);
        failed.push(foto);
      }
      done++;
    }
  };

  const todo = fotos.filter((f) => !sent.has(f.selecaoFotoId) && !recorded.has(f.selecaoFotoId));
  await renderAndQueue(todo, (done) => `Exportando em alta ${done}/${todo.length}…`);
  deps.progress("Enviando as últimas fotos…");
  await waitUntil(() => active() === 0);

  let left = 0;
  for (let pass = 1; pass <= RETRY_PASSES; pass++) {
    const errorRows = rows().filter((i) => i.status === "error");
    const renders = failed.splice(0);
    left = errorRows.length + renders.length;
    if (left === 0) break;
    const text = `Reenviando ${left} foto(s) que falharam (tentativa ${pass}/${RETRY_PASSES})…`;
    deps.progress(text);
    for (const row of errorRows) await deps.uploads().retryItem(row.id);
    await renderAndQueue(renders, () => text);
    await sleep(RETRY_PAUSE_MS);
    await waitUntil(() => active() === 0);
    left = rows().filter((i) => i.status === "error").length + failed.length;
  }
  if (left > 0) return left;
  // Done only when every photo was seen finished: a row that left the queue unfinished (removed
  // by the user) was not sent, and counts as not sent.
  await look();
  return fotos.filter((f) => !recorded.has(f.selecaoFotoId)).length;
}

/**
 * The record of what the flow sent into the target, kept in its saved state: the photos seen
 * finished, and the keys of its uploads (a key prefix made once per flow and target, so that a
 * new flow over the same delivery sends its own edits rather than being answered with the old).
 */
export function envioDeps(
  state: EsteiraState,
  target: UploadTarget,
  update: (change: (s: EsteiraState) => EsteiraState) => void,
): Pick<SendDeps, "sentBefore" | "recordSent" | "keyOf"> {
  const alvo = `${target.kind}:${target.id}`;
  const envio = state.envio?.alvo === alvo ? state.envio : { alvo, lote: randomId("u"), enviadas: [] };
  if (envio !== state.envio) update((s) => ({ ...s, envio }));
  return {
    sentBefore: envio.enviadas,
    recordSent: (ids) =>
      update((s) => {
        const current = s.envio?.alvo === alvo ? s.envio : envio;
        return { ...s, envio: { ...current, enviadas: [...new Set([...current.enviadas, ...ids])] } };
      }),
    keyOf: (foto) => `${envio.lote}-${foto.selecaoFotoId}`,
  };
}

export const stillFailingText = (n: number) =>
  `${n} foto(s) não puderam ser enviadas mesmo após ${RETRY_PASSES} tentativa(s) de reenvio automático. Verifique a conexão e tente novamente.`;
