// The new-delivery form: any appointment, the access period and download permission, and a note.
// A child window ("nova-entrega") or an overlay.

import { useState } from "react";
import { ApiError } from "../../shell";
import { Spinner, useToast } from "../../ui";
import type { Agendamento, Id } from "../types";
import { AgendamentoPicker } from "../shared/AgendamentoPicker";
import { AgendamentoResumo } from "../shared/AgendamentoResumo";
import { messageOf, useStudioApi } from "../shared/hooks";
import { StepHead, StudioDialog } from "../shared/ui";
import "../studio.css";

export type NovaEntregaModalProps = { onClose: () => void; onCreated: (id: Id) => void; display: "overlay" | "window" };

export function NovaEntregaModal({ onClose, onCreated, display }: NovaEntregaModalProps) {
  const studio = useStudioApi();
  const toast = useToast();
  const [agendamento, setAgendamento] = useState<Agendamento | null>(null);
  const [expiracao, setExpiracao] = useState("");
  const [permite, setPermite] = useState(true);
  const [obs, setObs] = useState("");
  const [saving, setSaving] = useState(false);

  const create = async () => {
    if (!agendamento) return toast.notify("Selecione um agendamento", "error");
    setSaving(true);
    try {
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
      toast.notify("Entrega criada", "success");
      onCreated(id);
    } catch (error) {
      toast.notify(messageOf(error, "Erro ao criar entrega"), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <StudioDialog
      display={display}
      closeButton={display === "overlay"}
      onClose={saving ? undefined : onClose}
      className="nova"
      label="Nova Entrega"
      head={
        <div className="nova__head">
          <small>Gestão de Estúdio</small>
          <strong>Nova Entrega</strong>
          <span className="st-muted">Vincule um agendamento e configure a entrega das fotos finais ao cliente.</span>
        </div>
      }
      foot={
        <>
          <button type="button" className="btn btn--ghost" disabled={saving} onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn--primary" disabled={!agendamento || saving} onClick={() => void create()}>
            {saving && <Spinner size={14} />}Criar entrega
          </button>
        </>
      }
    >
      <div className={agendamento ? "nova__grid nova__grid--side" : "nova__grid"}>
        <div className="nova__main">
          <AgendamentoPicker selectedId={agendamento?.id} onSelect={setAgendamento} disabled={saving} />
          <section>
            <StepHead n="2" title="Configurações da entrega" subtitle="Prazo de acesso e permissão de download" />
            <div className="seld-grid">
              <label className="seld-field">
                <span>
                  Data de expiração <small className="st-step__opt">opcional</small>
                </span>
                <input type="date" className="input" value={expiracao} disabled={saving} onChange={(e) => setExpiracao(e.target.value)} />
                <small className="st-muted">Em branco, a entrega não expira.</small>
              </label>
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
        </div>
        {agendamento && (
          <aside className="nova__side">
            <AgendamentoResumo
              agendamento={agendamento}
              extra={
                agendamento.selecao_id !== null && agendamento.selecao_id !== undefined ? (
                  <div>
                    <dt>Seleção</dt>
                    <dd>Vinculada · #{agendamento.selecao_id}</dd>
                  </div>
                ) : null
              }
            />
          </aside>
        )}
      </div>
    </StudioDialog>
  );
}
