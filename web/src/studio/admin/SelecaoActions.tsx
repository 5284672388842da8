// The status and lifecycle buttons of one selection: the primary status move that follows the
// status key, the app release switch, the move to production, cancelling and deleting (with an
// inline confirmation). One action at a time.

import { useState } from "react";
import { Icon, Spinner, useToast } from "../../ui";
import type { Selecao } from "../types";
import { messageOf, useStudioApi } from "../shared/hooks";
import { isOn, selecaoStatusKey, selecaoStatusLabel } from "../shared/status";
import "../studio.css";

export type SelecaoActionsProps = {
  selecao: Selecao;
  onChanged?: (() => void | Promise<void>) | undefined;
  onRemoved?: (() => void) | undefined;
  onDeleted?: (() => void) | undefined;
  size?: "sm" | "md";
  className?: string | undefined;
};

/** The status the primary button moves to, with its text; null when the key has none. */
export function primaryMove(status: string | null | undefined): { to: string; text: string } | null {
  switch (selecaoStatusKey(status)) {
    case "aguardando":
      return { to: "EmSelecao", text: "Enviar para seleção" };
    case "emselecao":
      return { to: "Concluida", text: "Concluir seleção" };
    case "concluida":
    case "expirada":
    case "cancelada":
      return { to: "EmSelecao", text: "Reabrir seleção" };
    default:
      return null;
  }
}

type Busy = "primary" | "app" | "producao" | "cancel" | "delete" | null;

export function SelecaoActions({ selecao, onChanged, onRemoved, onDeleted, size = "sm", className }: SelecaoActionsProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const [busy, setBusy] = useState<Busy>(null);
  const [asking, setAsking] = useState(false);
  const released = isOn(selecao.liberado_app);
  const move = primaryMove(selecao.status);
  const key = selecaoStatusKey(selecao.status);

  const run = async (which: Exclude<Busy, null>, act: () => Promise<void>) => {
    if (busy) return;
    setBusy(which);
    try {
      await act();
    } catch (error) {
      toast.notify(messageOf(error, "Não foi possível concluir a ação."), "error");
    } finally {
      setBusy(null);
    }
  };

  const changeThen = async (call: () => Promise<void>, message: string) => {
    await call();
    toast.notify(message, "success");
    await onChanged?.();
  };

  const remove = async () => {
    if (busy) return;
    setBusy("delete");
    try {
      await studio.deleteSelecao(selecao.id);
      toast.notify("Seleção excluída.", "success");
      setAsking(false);
      onDeleted?.();
    } catch (error) {
      toast.notify(messageOf(error, "Não foi possível excluir a seleção."), "error");
      setAsking(false);
    } finally {
      setBusy(null);
    }
  };

  const btn = `btn btn--${size}`;
  const spin = (which: Busy) => (busy === which ? <Spinner size={14} /> : null);
  const disabled = busy !== null;

  return (
    <div className={["seld-actions", className].filter(Boolean).join(" ")}>
      {move && (
        <button
          type="button"
          className={`${btn} btn--primary`}
          disabled={disabled}
          onClick={() =>
            void run("primary", () =>
              changeThen(() => studio.updateSelecao(selecao.id, { status: move.to }), `Status alterado para "${selecaoStatusLabel(move.to)}".`),
            )
          }
        >
          {spin("primary")}
          {move.text}
        </button>
      )}
      <button
        type="button"
        className={`${btn} btn--ghost`}
        disabled={disabled}
        onClick={() =>
          void run("app", () =>
            changeThen(
              () => studio.updateSelecao(selecao.id, { liberado_app: !released }),
              released ? "Liberação no app revogada." : "Seleção liberada no app.",
            ),
          )
        }
      >
        {spin("app")}
        {released ? "Revogar app" : "Liberar no app (Em casa)"}
      </button>
      {!isOn(selecao.em_producao) && (
        <button
          type="button"
          className={`${btn} btn--ghost`}
          disabled={disabled}
          onClick={() =>
            void run("producao", async () => {
              await studio.moverParaProducao(selecao.id);
              toast.notify("Seleção enviada para a produção.", "success");
              if (onRemoved) onRemoved();
              else await onChanged?.();
            })
          }
        >
          {spin("producao") ?? <Icon name="Activity" size={14} />} Enviar para produção
        </button>
      )}
      {key !== "cancelada" && (
        <button
          type="button"
          className={`${btn} btn--ghost`}
          disabled={disabled}
          onClick={() =>
            void run("cancel", () => changeThen(() => studio.updateSelecao(selecao.id, { status: "Cancelada" }), "Seleção cancelada."))
          }
        >
          {spin("cancel")}
          Cancelar
        </button>
      )}
      {asking ? (
        <span className="seld-actions__ask" role="group" aria-label="Excluir?">
          Excluir?
          <button type="button" className={`${btn} btn--danger`} disabled={disabled} onClick={() => void remove()}>
            {spin("delete")}
            Sim
          </button>
          <button type="button" className={`${btn} btn--ghost`} disabled={disabled} onClick={() => setAsking(false)}>
            Não
          </button>
        </span>
      ) : (
        <button type="button" className={`${btn} btn--danger-ghost`} disabled={disabled} onClick={() => setAsking(true)}>
          <Icon name="Delete" size={14} /> Excluir
        </button>
      )}
    </div>
  );
}
