// One appointment: the client's contacts, the graduate's financial state and the status actions.
// In its own window ("agenda-detalhe") or as an overlay of the schedule.

import { useState, type ReactNode } from "react";
import { useLoad } from "../../lib/useLoad";
import { Modal, Spinner, useToast } from "../../ui";
import { Avatar } from "../shared/ui";
import type { Agendamento, Id } from "../types";
import { useStudioApi } from "../shared/hooks";
import { dayMonthYear } from "../shared/periodo";
import { financeState, isFlagSet, pessoas, pets, statusActions, statusClass, statusColor, telHref, type Resumo } from "./schedule";
import "./agenda.css";

export type AgendaDetalheProps = {
  ag: Agendamento;
  display: "overlay" | "window";
  onClose: () => void;
  onChanged: () => void;
};

const first = (...values: (string | null | undefined)[]) => values.find((v) => typeof v === "string" && v.trim() !== "") ?? null;

function Info({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="ag-info">
      <span className="ag-info__label">{label}</span>
      <span className="ag-info__value">{children}</span>
    </div>
  );
}

export function AgendaDetalheModal({ ag: given, display, onClose, onChanged }: AgendaDetalheProps) {
  const studio = useStudioApi();
  const { notify } = useToast();
  const [ag, setAg] = useState(given);
  const hasFormando = ag.formando_id !== null && ag.formando_id !== undefined && ag.formando_id !== "";
  const [busy, setBusy] = useState<string | null>(null);

  const formandoId = ag.formando_id;
  // A failure is shown in the financial block, never as a toast.
  const { data: loaded } = useLoad<Resumo>(
    (signal) =>
      studio.getFormandoResumo(formandoId as Id, { signal }).then(
        (data) => (data?.success ? { state: "ok", data } : { state: "failed", message: data?.message || "Falha ao carregar resumo" }),
        (error: unknown) => ({ state: "failed", message: (error as Error)?.message || "Falha ao carregar resumo" }),
      ),
    [studio, formandoId],
    { enabled: hasFormando },
  );
  const resumo: Resumo = loaded ?? (hasFormando ? { state: "loading" } : { state: "none" });

  const f = resumo.state === "ok" ? resumo.data.formando : undefined;
  const name = (first(f?.nome_completo, f?.nome, ag.formando_nome, ag.nome_externo) ?? "Cliente externo").toUpperCase();
  const turma = first(ag.turma_nome, f?.turma_nome);
  const pcd = isFlagSet(ag.possui_pcd) || isFlagSet(f?.possui_pcd);
  const phone = first(ag.formando_telefone, ag.telefone_externo, f?.telefone_celular, f?.telefone);
  const email = first(ag.formando_email, ag.email_externo, f?.email_pessoal, f?.email);
  const city = f?.endereco_cidade ? (f.endereco_estado ? `${f.endereco_cidade} - ${f.endereco_estado}` : f.endereco_cidade) : null;
  const finance = financeState(hasFormando, resumo);
  const date = dayMonthYear(ag.data_agendamento);

  const change = async (status: string) => {
    if (busy) return;
    setBusy(status);
    try {
      await studio.updateAgendamentoStatus(ag.id, status);
      setAg((current) => ({ ...current, status }));
      notify(`Agendamento marcado como "${status}".`, "success");
      onChanged();
    } catch (error) {
      notify((error as Error)?.message || "Não foi possível alterar o status.", "error");
    } finally {
      setBusy(null);
    }
  };

  const body = (
    <div className="ag-detail">
      <div className="ag-detail__person">
        <Avatar src={first(ag.formando_avatar, f?.avatar_url, f?.pc_foto_perfil_url)} name={name} size={64} />
        <div className="ag-detail__who">
          <strong className="ag-detail__name">{name}</strong>
          <div className="ag-chips">
            {turma && <span className="ag-chip">{turma}</span>}
            {pcd && <span className="ag-chip ag-chip--pcd">PCD</span>}
            {isFlagSet(f?.is_menor_idade) && <span className="ag-chip ag-chip--minor">Menor de idade</span>}
          </div>
          <div className="ag-contacts">
            {phone && <a href={telHref(phone)}>{phone}</a>}
            {email && <a href={`mailto:${email}`}>{email}</a>}
            {city && <span>{city}</span>}
          </div>
        </div>
      </div>

      <div className="ag-grid">
        <Info label="Data & Horário">
          {ag.hora_inicio || "--:--"}
          {ag.hora_fim ? ` - ${ag.hora_fim}` : ""}
          {` · ${date}`}
        </Info>
        <Info label="Status">
          <span className={`ag-badge ag-badge--${statusClass(ag.status)}`} style={{ color: statusColor(ag.status) }}>{ag.status}</span>
        </Info>
        <Info label="Serviço">{first(ag.servico_nome, ag.tipo_sessao) ?? "Serviço não especificado"}</Info>
        <Info label="Fotógrafo">
          <span className="ag-dot" style={{ background: ag.fotografo_cor || "#94a3b8" }} />
          {ag.fotografo_nome ?? ""}
        </Info>
        <Info label="Local">{first(ag.local, ag.endereco_estudio) ?? ""}</Info>
        <Info label="Detalhes da sessão">
          <span className="ag-pre">{pessoas(ag.qtd_participantes)}{pets(ag.qtd_pets)}{isFlagSet(ag.possui_pcd) ? " PCD" : ""}</span>
        </Info>
      </div>

      <div className={`ag-finance ag-finance--${finance.key}`}>
        <span className="ag-finance__led" />
        <div className="ag-finance__text">
          <span className="ag-info__label">Situação Financeira</span>
          <span className="ag-pre">
            {finance.line}
            {finance.value && <strong className="ag-finance__late">{finance.value}</strong>}
          </span>
        </div>
        <span className="ag-finance__badge">{finance.badge}</span>
      </div>

      <div className="ag-notes">
        <Info label="Observações do cliente">{ag.observacoes || " "}</Info>
        <Info label="Observações internas">{ag.observacoes_internas || " "}</Info>
      </div>

      {statusActions(ag.status).length > 0 && (
        <div className="ag-actions">
          {statusActions(ag.status).map((action) => (
            <button key={action.to} type="button" disabled={busy !== null}
              className={action.to === "Confirmado" ? "btn btn--primary" : action.to === "Cancelado" ? "btn btn--danger" : "btn btn--ghost"}
              onClick={() => void change(action.to)}>
              {busy === action.to && <Spinner size={14} />}
              <span className="ag-pre">{action.label}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );

  if (display === "window") {
    return (
      <div className="ag-window">
        <header className="ag-window__head">
          <h2>Detalhes do Agendamento</h2>
          <span className="muted">{date}</span>
        </header>
        {body}
      </div>
    );
  }
  return (
    <Modal title={<>Detalhes do Agendamento <span className="muted ag-modal-date">{date}</span></>} className="ag-modal"
      onClose={() => {
        if (!busy) onClose();
      }}>
      {body}
    </Modal>
  );
}
