// The frame the new-record forms share ("Nova seleção", "Nova entrega"): the head, the steps, the
// chosen appointment's summary beside them, and the cancel and create buttons; and the saving
// state of the create action, which reports itself in a toast.

import { useState, type ReactNode } from "react";
import { Spinner, useToast } from "../../ui";
import type { Agendamento, Id } from "../types";
import { AgendamentoResumo } from "./AgendamentoResumo";
import { messageOf } from "./hooks";
import { StudioDialog } from "./ui";

export type NovaFormProps = { onClose: () => void; onCreated: (id: Id) => void; display: "overlay" | "window" };

/** Runs a create request once its form is valid: busy meanwhile, a toast either way, then onCreated. */
export function useCreateRecord({ success, failure, onCreated }: { success: string; failure: string; onCreated: (id: Id) => void }) {
  const toast = useToast();
  const [saving, setSaving] = useState(false);
  const create = async (request: () => Promise<Id>) => {
    setSaving(true);
    try {
      const id = await request();
      toast.notify(success, "success");
      onCreated(id);
    } catch (error) {
      toast.notify(messageOf(error, failure), "error");
    } finally {
      setSaving(false);
    }
  };
  return { saving, create };
}

export function NovaDialog({ display, onClose, saving, title, lead, createLabel, agendamento, onCreate, resumoExtra, children }: {
  display: "overlay" | "window";
  onClose: () => void;
  saving: boolean;
  title: string;
  lead: string;
  createLabel: string;
  agendamento: Agendamento | null;
  onCreate: () => void;
  resumoExtra?: ReactNode;
  children: ReactNode;
}) {
  return (
    <StudioDialog
      display={display}
      closeButton={display === "overlay"}
      onClose={saving ? undefined : onClose}
      className="nova"
      label={title}
      head={
        <div className="nova__head">
          <small>Gestão de Estúdio</small>
          <strong>{title}</strong>
          <span className="st-muted">{lead}</span>
        </div>
      }
      foot={
        <>
          <button type="button" className="btn btn--ghost" disabled={saving} onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn--primary" disabled={!agendamento || saving} onClick={onCreate}>
            {saving && <Spinner size={14} />}
            {createLabel}
          </button>
        </>
      }
    >
      <div className={agendamento ? "nova__grid nova__grid--side" : "nova__grid"}>
        <div className="nova__main">{children}</div>
        {agendamento && (
          <aside className="nova__side">
            <AgendamentoResumo agendamento={agendamento} extra={resumoExtra} />
          </aside>
        )}
      </div>
    </StudioDialog>
  );
}
