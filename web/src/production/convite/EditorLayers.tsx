// The layers panel: buttons that add elements, the stack top first with the class art at its
// place, and the order and copy actions of the selected element.

import { Icon } from "../../ui";
import { deleteElement, duplicateElement, addElement, stepArt, stepElement, updateElement } from "./editorOps";
import { artIndex } from "./layout";
import type { ConviteElemento, ConviteElementoTipo, ConviteLayout } from "./types";

const KIND_LETTER: Record<ConviteElementoTipo, string> = { foto: "F", texto: "T", imagem: "I", forma: "◆" };

const ADD: ReadonlyArray<[ConviteElementoTipo, string]> = [
  ["foto", "Foto"],
  ["texto", "Texto"],
  ["forma", "Forma"],
  ["imagem", "Imagem"],
];

type Props = {
  template: ConviteLayout;
  selectedId: string | null;
  hasArt: boolean;
  onChange: (layout: ConviteLayout) => void;
  onSelect: (id: string | null) => void;
  onOpenPage: () => void;
};

type Row = { kind: "arte" } | { kind: "elemento"; element: ConviteElemento };

export function EditorLayers({ template, selectedId, hasArt, onChange, onSelect, onOpenPage }: Props) {
  const art = artIndex(template);
  const n = template.elementos.length;
  // Top first: element i is listed above the art when i >= art.
  const rows: Row[] = [];
  for (let i = n; i >= 0; i--) {
    const element = template.elementos[i];
    if (element) rows.push({ kind: "elemento", element });
    if (i === art && hasArt) rows.push({ kind: "arte" });
  }

  const add = (tipo: ConviteElementoTipo) => {
    const { layout, id } = addElement(template, tipo);
    onChange(layout);
    onSelect(id);
  };

  const toggle = (element: ConviteElemento, field: "visivel" | "travado") =>
    onChange(updateElement(template, element.id, { [field]: !element[field] }));

  const remove = (element: ConviteElemento) => {
    onChange(deleteElement(template, element.id));
    if (element.id === selectedId) onSelect(null);
  };

  const duplicate = () => {
    if (selectedId === null) return;
    const copy = duplicateElement(template, selectedId);
    if (!copy) return;
    onChange(copy.layout);
    onSelect(copy.id);
  };

  return (
    <aside className="ce-layers">
      <div className="ce-add">
        {ADD.map(([tipo, label]) => (
          <button key={tipo} type="button" className="btn btn--ghost ce-add-btn" onClick={() => add(tipo)}>
            + {label}
          </button>
        ))}
      </div>
      <h4 className="ce-section-title">Camadas</h4>
      {n === 0 ? <p className="ce-note">Nenhum elemento ainda. Comece adicionando a foto do formando.</p> : null}
      <ul className="ce-layer-list">
        {rows.map((row) =>
          row.kind === "arte" ? (
            <li key="arte" className="ce-layer ce-layer--arte">
              <button
                type="button"
                className="ce-layer-main"
                title="A arte da turma é uma camada: o que estiver abaixo dela aparece pelo vazado do PNG"
                onClick={onOpenPage}
              >
                <span className="ce-kind">A</span>
                <span className="ce-layer-name">Arte da turma</span>
              </button>
              <button type="button" className="icon-btn ce-mini" title="Subir a arte (cobre mais camadas)" disabled={art >= n} onClick={() => onChange(stepArt(template, 1))}>
                ↑
              </button>
              <button type="button" className="icon-btn ce-mini" title="Descer a arte (deixa mais camadas por cima)" disabled={art <= 0} onClick={() => onChange(stepArt(template, -1))}>
                ↓
              </button>
            </li>
          ) : (
            <li
              key={row.element.id}
              className={`ce-layer${row.element.id === selectedId ? " is-selected" : ""}${row.element.visivel ? "" : " is-hidden"}`}
            >
              <button type="button" className="ce-layer-main" title={row.element.nome} onClick={() => onSelect(row.element.id)}>
                <span className="ce-kind">{KIND_LETTER[row.element.tipo]}</span>
                <span className="ce-layer-name">{row.element.nome}</span>
              </button>
              <button type="button" className="icon-btn ce-mini" title={row.element.visivel ? "Ocultar" : "Mostrar"} aria-pressed={!row.element.visivel} onClick={() => toggle(row.element, "visivel")}>
                <Icon name={row.element.visivel ? "Show" : "Hide"} size={16} />
              </button>
              <button type="button" className="icon-btn ce-mini" title={row.element.travado ? "Destravar" : "Travar"} aria-pressed={row.element.travado} onClick={() => toggle(row.element, "travado")}>
                <Icon name="Lock" size={16} className={row.element.travado ? "ce-on" : "ce-off"} />
              </button>
              <button type="button" className="icon-btn ce-mini ce-danger" title="Excluir" onClick={() => remove(row.element)}>
                <Icon name="Delete" size={16} />
              </button>
            </li>
          ),
        )}
      </ul>
      {selectedId !== null ? (
        <div className="ce-order">
          <button type="button" className="btn btn--ghost" onClick={() => onChange(stepElement(template, selectedId, 1))}>
            Trazer à frente
          </button>
          <button type="button" className="btn btn--ghost" onClick={() => onChange(stepElement(template, selectedId, -1))}>
            Enviar para trás
          </button>
          <button type="button" className="btn btn--ghost" onClick={duplicate}>
            Duplicar
          </button>
        </div>
      ) : null}
    </aside>
  );
}
