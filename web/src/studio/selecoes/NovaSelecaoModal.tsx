// The new-selection form: an appointment without a selection, the team, and the rules of the
// selection (deadline, photos included, notes). A child window ("nova-selecao") or an overlay.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import { Spinner, useToast } from "../../ui";
import type { Agendamento, Fotografo, Id, Vendedor } from "../types";
import { AgendamentoChooser } from "../shared/AgendamentoPicker";
import { AgendamentoResumo } from "../shared/AgendamentoResumo";
import { FOTOS_INCLUSAS_INVALIDAS, parseFotosInclusas } from "../shared/fotosInclusas";
import { messageOf, useStudioApi } from "../shared/hooks";
import { addLocalDays, localIsoDate } from "../shared/periodo";
import { isOn } from "../shared/status";
import { PersonSelect, StepHead, StudioDialog } from "../shared/ui";
import "../studio.css";

export type NovaSelecaoModalProps = {
  onClose: () => void;
  onCreated: (id: Id) => void;
  display: "overlay" | "window";
};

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
  const [saving, setSaving] = useState(false);

  const choose = (a: Agendamento) => {
    setAgendamento(a);
    if (inList(fotografos, a.fotografo_id)) setFotografo(String(a.fotografo_id));
    if (inList(vendedores, a.vendedor_id)) setVendedor(String(a.vendedor_id));
  };

  const create = async () => {
    if (!agendamento) return toast.notify("Selecione um agendamento", "error");
    const n = parseFotosInclusas(qtd);
    if (n === undefined) return toast.notify(FOTOS_INCLUSAS_INVALIDAS, "error");
    setSaving(true);
    try {
      const id = await studio.createSelecao({
        agendamento_id: agendamento.id,
        fotografo_id: fotografo === "" ? null : Number(fotografo),
        vendedor_id: vendedor === "" ? null : Number(vendedor),
        status: "Aguardando",
        data_limite: dataLimite || null,
        observacoes: obs.trim() || null,
        qtd_fotos_inclusas: n,
      });
      toast.notify("Seleção criada com sucesso!", "success");
      onCreated(id);
    } catch (error) {
      toast.notify(messageOf(error, "Erro ao criar seleção"), "error");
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
      label="Nova Seleção"
      head={
        <div className="nova__head">
          <small>Gestão de Estúdio</small>
          <strong>Nova Seleção</strong>
          <span className="st-muted">Vincule um agendamento e configure o envio da galeria para o cliente.</span>
        </div>
      }
      foot={
        <>
          <button type="button" className="btn btn--ghost" disabled={saving} onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn--primary" disabled={!agendamento || saving} onClick={() => void create()}>
            {saving && <Spinner size={14} />}Criar seleção
          </button>
        </>
      }
    >
      <div className={agendamento ? "nova__grid nova__grid--side" : "nova__grid"}>
        <div className="nova__main">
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
              <label className="seld-field">
                <span>Data limite</span>
                <input type="date" className="input" value={dataLimite} disabled={saving} onChange={(e) => setDataLimite(e.target.value)} />
                <small className="st-muted">Após essa data a seleção expira automaticamente.</small>
              </label>
              <label className="seld-field">
                <span>
                  Fotos inclusas <small className="st-step__opt">opcional</small>
                </span>
                <input type="number" min={0} className="input" placeholder="Padrão do serviço" value={qtd} disabled={saving} onChange={(e) => setQtd(e.target.value)} />
                <small className="st-muted">Em branco usa o valor do serviço.</small>
              </label>
              <label className="seld-field seld-field--wide">
                <span>Observações</span>
                <textarea className="input seld-textarea" rows={3} placeholder="Anotações internas sobre esta seleção" value={obs} disabled={saving} onChange={(e) => setObs(e.target.value)} />
              </label>
            </div>
          </section>
        </div>
        {agendamento && (
          <aside className="nova__side">
            <AgendamentoResumo agendamento={agendamento} />
          </aside>
        )}
      </div>
    </StudioDialog>
  );
}
