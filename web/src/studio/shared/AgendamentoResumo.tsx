import type { ReactNode } from "react";
import type { Agendamento } from "../types";
import { dayMonth } from "./periodo";
import { isOn } from "./status";

/** The summary of the chosen appointment in the new-record forms; `extra` adds rows. */
export function AgendamentoResumo({ agendamento: a, extra }: { agendamento: Agendamento; extra?: ReactNode }) {
  const pessoas = a.qtd_participantes ?? 0;
  const pets = a.qtd_pets ?? 0;
  return (
    <dl className="st-resumo">
      <div>
        <dt>Formando</dt>
        <dd>{(a.formando_nome || a.nome_externo || "Cliente").toUpperCase()}</dd>
      </div>
      <div>
        <dt>Serviço</dt>
        <dd>{a.servico_nome ?? ""}</dd>
      </div>
      <div>
        <dt>Data</dt>
        <dd>{[dayMonth(a.data_agendamento), a.hora_inicio].filter(Boolean).join(" · ")}</dd>
      </div>
      <div>
        <dt>Fotógrafo</dt>
        <dd>{a.fotografo_nome ?? ""}</dd>
      </div>
      {pessoas > 0 && (
        <div>
          <dt>Pessoas</dt>
          <dd>{pessoas === 1 ? `${pessoas} pessoa` : `${pessoas} pessoas`}</dd>
        </div>
      )}
      {pets > 0 && (
        <div>
          <dt>Pets</dt>
          <dd>{pets === 1 ? `${pets} pet` : `${pets} pets`}</dd>
        </div>
      )}
      {isOn(a.possui_pcd) && (
        <div>
          <dt>Acessibilidade</dt>
          <dd>Possui PCD</dd>
        </div>
      )}
      {extra}
    </dl>
  );
}
