// The deadline levels editor: in the "prazos" window or as a popover of the board.

import { useState } from "react";
import { useLoad } from "../../lib/useLoad";
import { Spinner, useToast } from "../../ui";
import type { NivelPrazo } from "../types";
import { useStudioApi } from "../shared/hooks";
import { defaultDeadlineLevels } from "./deadline";
import "./producao.css";

export type PrazosPanelProps = {
  config?: readonly NivelPrazo[] | null;
  display: "overlay" | "window";
  onClose: () => void;
  onSaved: (levels: NivelPrazo[]) => void;
};

const copies = (levels: readonly NivelPrazo[]) => levels.map((l) => ({ ...l }));

export function PrazosPanel({ config, display, onClose, onSaved }: PrazosPanelProps) {
  const studio = useStudioApi();
  const { notify } = useToast();
  const given = Array.isArray(config) && config.length > 0;
  const [initial] = useState<NivelPrazo[]>(() => copies(given ? config : defaultDeadlineLevels));
  // The window asks for the saved levels; an empty or failed answer leaves the defaults.
  const fetched = useLoad(
    (signal) => studio.getDeliveryConfig({ signal }).then((answer) => (Array.isArray(answer?.config) && answer.config.length > 0 ? copies(answer.config) : null)),
    [studio],
    { enabled: display === "window" && !given },
  );
  const loading = fetched.loading;
  // The form shows no rows while loading, so edits always start from what loaded.
  const [edited, setEdited] = useState<NivelPrazo[] | null>(null);
  const rows = edited ?? fetched.data ?? initial;
  const [saving, setSaving] = useState(false);

  const patch = (i: number, change: Partial<NivelPrazo>) => setEdited((list) => (list ?? rows).map((l, j) => (j === i ? { ...l, ...change } : l)));

  const save = async () => {
    setSaving(true);
    try {
      await studio.saveDeliveryConfig(rows);
      onSaved(rows);
    } catch (error) {
      notify((error as Error)?.message || "Erro ao salvar os prazos", "error");
      setSaving(false);
    }
  };

  const body = loading ? (
    <div className="prazos__loading"><Spinner /> Carregando…</div>
  ) : (
    <>
      <p className="prazos__hint">Dias contados a partir da entrada em produção.</p>
      <div className="prazos__rows">
        {rows.map((level, i) => (
          <div className="prazos__row" key={i}>
            <input type="color" aria-label={`Cor do nível ${i + 1}`} value={level.cor} onChange={(e) => patch(i, { cor: e.target.value })} />
            <input className="input prazos__label" aria-label={`Nome do nível ${i + 1}`} value={level.label}
              onChange={(e) => patch(i, { label: e.target.value })} />
            {i < rows.length - 1 ? (
              <input className="input prazos__days" type="number" min={1} aria-label={`Dias do nível ${i + 1}`}
                value={level.max_dias ?? ""}
                onChange={(e) => patch(i, { max_dias: e.target.value === "" ? null : Number(e.target.value) })} />
            ) : (
              <span className="prazos__infinite">∞</span>
            )}
            <span className="prazos__unit">dias</span>
          </div>
        ))}
      </div>
    </>
  );

  const saveButton = (
    <button type="button" className="btn btn--primary" disabled={saving || loading} onClick={() => void save()}>
      {saving && <Spinner size={14} />}Salvar
    </button>
  );

  if (display === "window") {
    return (
      <div className="prazos prazos--window">
        <h2 className="prazos__title">Sinalização de prazos</h2>
        {body}
        <div className="prazos__foot">
          <button type="button" className="btn btn--ghost" onClick={onClose}>Fechar</button>
          {saveButton}
        </div>
      </div>
    );
  }
  return (
    <div className="prazos prazos--popover" role="dialog" onClick={(e) => e.stopPropagation()}>
      <div className="prazos__head">
        <strong>Sinalização de entrega</strong>
        <button type="button" className="icon-btn" aria-label="Fechar" onClick={onClose}>×</button>
      </div>
      {body}
      <div className="prazos__foot">{saveButton}</div>
    </div>
  );
}
