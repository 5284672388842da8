// The new-selection form: an appointment without a selection, the team, and the rules of the
// selection (deadline, photos included, notes). A child window ("nova-selecao") or an overlay.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import { useToast } from "../../ui";
import type { Agendamento, Fotografo, Id, Vendedor } from "../types";
import { AgendamentoChooser } from "../shared/AgendamentoPicker";
import { FOTOS_INCLUSAS_INVALIDAS, parseFotosInclusas } from "../shared/fotosInclusas";
import { useStudioApi } from "../shared/hooks";
import { NovaDialog, useCreateRecord, type NovaFormProps } from "../shared/NovaDialog";
import { addLocalDays, localIsoDate } from "../shared/periodo";
import { isOn } from "../shared/status";
import { Field, PersonSelect, StepHead } from "../shared/ui";
import "../studio.css";

export type NovaSelecaoModalProps = NovaFormProps;

const hasSelecao = (a: Agendamento) => a.selecao_id !== null && a.selecao_id !== undefined;
const inList = (list: readonly { id: Id }[], id: Id | null | undefined) =>
  id !== null && id !== undefined && list.some((x) => String(x.id) === String(id));

const NO_FOTOGRAFOS: Fotografo[] = [];
const NO_VENDEDORES: Vendedor[] = [];

export function NovaSelecaoModal({ onClose, onCreated, display }: NovaSelecaoModalProps) {
  const studio = useStudioApi();
  const toast = useToast();
  // The team lists; a failure leaves a list empty.
  const fotografos =
    useLoad((signal) => studio.listFotografos({ signal }).then((l) => (l ?? []).filter((f) => isOn(f.ativo))), [studio]).data ?? NO_FOTOGRAFOS;
  const vendedores =
    useLoad((signal) => studio.listVendedores({ signal }).then((l) => (l ?? []).filter((v) => isOn(v.ativo))), [studio]).data ?? NO_VENDEDORES;
  const [agendamento, setAgendamento] = useState<Agendamento | null>(null);
  const [fotografo, setFotografo] = useState("");
  const [vendedor, setVendedor] = useState("");
  const [dataLimite, setDataLimite] = useState(() => localIsoDate(addLocalDays(new Date(), 30)));
  const [qtd, setQtd] = useState("");
  const [obs, setObs] = useState("");
  const { saving, create } = useCreateRecord({ success: "Seleção criada com sucesso!", failure: "Erro ao criar seleção", onCreated });

  const choose = (a: Agendamento) => {
    setAgendamento(a);
    if (inList(fotografos, a.fotografo_id)) setFotografo(String(a.fotografo_id));
    if (inList(vendedores, a.vendedor_id)) setVendedor(String(a.vendedor_id));
  };

  const submit = () => {
    if (!agendamento) return toast.notify("Selecione um agendamento", "error");
    const n = parseFotosInclusas(qtd);
    if (n === undefined) return toast.notify(FOTOS_INCLUSAS_INVALIDAS, "error");
    return create(() =>
      studio.createSelecao({
        agendamento_id: agendamento.id,
        fotografo_id: fotografo === "" ? null : Number(fotografo),
        vendedor_id: vendedor === "" ? null : Number(vendedor),
        status: "Aguardando",
        data_limite: dataLimite || null,
        observacoes: obs.trim() || null,
        qtd_fotos_inclusas: n,
      }),
    );
  };

  return (
    <NovaDialog
      display={display}
      onClose={onClose}
      saving={saving}
      title="Nova Seleção"
      lead="Vincule um agendamento e configure o envio da galeria para o cliente."
      createLabel="Criar seleção"
      agendamento={agendamento}
      onCreate={() => void submit()}
    >
      <section>
        <StepHead n="1" title="Agendamento" subtitle="Escolha a sessão que dará origem a esta seleção" />
        <AgendamentoChooser
          selectedId={agendamento?.id}
          onSelect={choose}
          disabled={saving}
          isTaken={hasSelecao}
          takenBadge=" Seleção criada"
          takenLegend=" Já tem seleção"
          onList={(list) => setAgendamento((a) => (a && inList(list, a.id) ? a : null))}
        />
      </section>
      <section>
        <StepHead n="2" title="Equipe responsável" subtitle="Opcional" />
        <div className="seld-grid">
          <PersonSelect label="Fotógrafo" value={fotografo} onChange={setFotografo} people={fotografos} none="— Nenhum —" disabled={saving} />
          <PersonSelect label="Vendedor" value={vendedor} onChange={setVendedor} people={vendedores} none="— Nenhum —" disabled={saving} />
        </div>
      </section>
      <section>
        <StepHead n="3" title="Regras da seleção" subtitle="Prazo do cliente e fotos inclusas no pacote" />
        <div className="seld-grid">
          <Field label="Data limite" hint="Após essa data a seleção expira automaticamente.">
            <input type="date" className="input" value={dataLimite} disabled={saving} onChange={(e) => setDataLimite(e.target.value)} />
          </Field>
          <Field label="Fotos inclusas" note="opcional" noteClass="st-step__opt" hint="Em branco usa o valor do serviço.">
            <input type="number" min={0} className="input" placeholder="Padrão do serviço" value={qtd} disabled={saving} onChange={(e) => setQtd(e.target.value)} />
          </Field>
          <Field label="Observações" size="wide">
            <textarea className="input seld-textarea" rows={3} placeholder="Anotações internas sobre esta seleção" value={obs} disabled={saving} onChange={(e) => setObs(e.target.value)} />
          </Field>
        </div>
      </section>
    </NovaDialog>
  );
}
