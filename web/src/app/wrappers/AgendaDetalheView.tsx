import { useEffect, useState } from "react";
import { agendaDetalheKey } from "../../lib/storageKeys";
import { useServices } from "../../shell/services";
import { AgendaDetalheModal, type Agendamento } from "../../studio";
import { CenteredMessage } from "../../boot/common";
import type { WrapperProps } from "../../boot/viewParams";

export const AGENDA_NOT_FOUND = "Agendamento não encontrado. Feche e abra novamente.";

function readAgendamento(storage: Storage | undefined, id: number): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(agendaDetalheKey(id)) ?? "null");
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export default function AgendaDetalheView({ params }: WrapperProps) {
  const { storage, events, windows } = useServices();
  const id = params.id as number;
  const [agendamento] = useState(() => readAgendamento(storage.local, id));
  // The record holds a graduate's personal data: once this window has it, storage lets it go.
  useEffect(() => {
    try {
      storage.local?.removeItem(agendaDetalheKey(id));
    } catch {
      // Nothing else to do: the key stays until the next opening overwrites it.
    }
  }, [storage, id]);
  if (!agendamento) return <CenteredMessage>{AGENDA_NOT_FOUND}</CenteredMessage>;
  return (
    <AgendaDetalheModal
      ag={agendamento as Agendamento}
      display="window"
      onChanged={() => events.emitAgendaChanged()}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
