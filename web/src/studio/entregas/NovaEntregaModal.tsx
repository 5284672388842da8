// The new-delivery form: any appointment, the access period and download permission, and a note.
// A child window ("nova-entrega") or an overlay.

import { useState } from "react";
import { ApiError } from "../../shell";
import { useToast } from "../../ui";
import type { Agendamento } from "../types";
import { AgendamentoPicker } from "../shared/AgendamentoPicker";
import { useStudioApi } from "../shared/hooks";
import { NovaDialog, useCreateRecord, type NovaFormProps } from "../shared/NovaDialog";
import { Field, StepHead } from "../shared/ui";
import "../studio.css";

export type NovaEntregaModalProps = NovaFormProps;

export function NovaEntregaModal({ onClose, onCreated, display }: NovaEntregaModalProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const [agendamento, setAgendamento] = useState<Agendamento | null>(null);
  const [expiracao, setExpiracao] = useState("");
  const [permite, setPermite] = useState(true);
  const [obs, setObs] = useState("");
  const { saving, create } = useCreateRecord({ success: "Entrega criada", failure: "Erro ao criar entrega", onCreated });

  const submit = () => {
    if (!agendamento) return toast.notify("Selecione um agendamento", "error");
    return create(async () => {
      const selecaoId = agendamento.selecao_id;
      const answer = await studio.createEntrega({
        agendamento_id: agendamento.id,
        ...(selecaoId !== null && selecaoId !== undefined ? { selecao_id: selecaoId } : {}),
        status: "Pendente",
        permite_download: permite,
        data_expiracao: expiracao || null,
        ...(obs.trim() ? { observacoes: obs.trim() } : {}),
      });
      const id = answer?.Id ?? answer?.id;
      if (id === undefined || id === null) throw new ApiError("Erro ao criar entrega", 0);
      return id;
    });
  };

  return (
    <NovaDialog
      display={display}
      onClose={onClose}
      saving={saving}
      title="Nova Entrega"
      lead="Vincule um agendamento e configure a entrega das fotos finais ao cliente."
      createLabel="Criar entrega"
      agendamento={agendamento}
      onCreate={() => void submit()}
      resumoExtra={
        agendamento?.selecao_id !== null && agendamento?.selecao_id !== undefined ? (
          <div>
            <dt>Seleção</dt>
            <dd>Vinculada · #{agendamento.selecao_id}</dd>
          </div>
        ) : null
      }
    >
      <AgendamentoPicker selectedId={agendamento?.id} onSelect={setAgendamento} disabled={saving} />
      <section>
        <StepHead n="2" title="Configurações da entrega" subtitle="Prazo de acesso e permissão de download" />
        <div className="seld-grid">
          <Field label="Data de expiração" note="opcional" noteClass="st-step__opt" hint="Em branco, a entrega não expira.">
            <input type="date" className="input" value={expiracao} disabled={saving} onChange={(e) => setExpiracao(e.target.value)} />
          </Field>
          <div className="seld-field">
            <span>Download</span>
            <label className="nova__check">
              <input type="checkbox" checked={permite} disabled={saving} onChange={(e) => setPermite(e.target.checked)} />
              Permitir download das fotos
            </label>
          </div>
        </div>
      </section>
      <section>
        <StepHead n="3" title="Observações" subtitle="Mensagem interna ou para o formando" />
        <textarea
          className="input seld-textarea"
          rows={3}
          placeholder="Anotações sobre esta entrega"
          value={obs}
          disabled={saving}
          onChange={(e) => setObs(e.target.value)}
        />
      </section>
    </NovaDialog>
  );
}
