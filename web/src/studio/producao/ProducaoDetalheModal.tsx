// The production detail of one selection.
// FIXME: the detail's tabs; for now the overlay names the selection only.
import { Modal } from "../../ui";
import type { Id, KanbanColuna, NivelPrazo, Selecao } from "../types";

export type ProducaoDetalheProps = {
  selecaoId: Id;
  selecao?: Selecao | undefined;
  coluna?: KanbanColuna | undefined;
  initialTab?: "detalhes" | "entrega";
  delivery?: readonly NivelPrazo[] | null;
  entradaProducao?: string | null;
  display: "overlay" | "window";
  onClose: () => void;
  onChanged: () => void;
  onRemovido: () => void;
};

export function ProducaoDetalheModal({ selecaoId, selecao, onClose }: ProducaoDetalheProps) {
  return (
    <Modal title={selecao?.formando_nome || `Seleção #${selecaoId}`} onClose={onClose}>
      <p className="muted">Seleção #{String(selecaoId)}</p>
    </Modal>
  );
}
