// The stage: the rendered invitation with one box per element over it, dragged by the pointer by
// its body or its eight handles, plus the preview bar (sample row, X-ray, zoom) and the hint.

import { useEffect, useRef, useState, type PointerEvent, type Ref } from "react";
import { ConvitePreview } from "./ConvitePreview";
import { dragBox, HANDLES, stagePlacement, stageScale, stepZoom, type Box, type Handle } from "./editorGeometry";
import { updateElement } from "./editorOps";
import type { ConviteItem, ConviteLayout } from "./types";

type Props = {
  ref?: Ref<HTMLDivElement>;
  template: ConviteLayout;
  /** The layout of the latest render: a drag's moves must build on what the host last accepted. */
  current: () => ConviteLayout;
  selectedId: string | null;
  onSelect: (id: string | null) => void;
  onChange: (layout: ConviteLayout) => void;
  amostra: ConviteItem | null;
  amostras: readonly ConviteItem[];
  onTrocarAmostra: (id: string | null) => void;
  hasArt: boolean;
  xray: boolean;
  onXray: (on: boolean) => void;
  zoom: number;
  onZoom: (zoom: number) => void;
  dropOver: boolean;
};

type Drag = { id: string; grip: Handle | "corpo"; pointerId: number; startX: number; startY: number; box: Box; scale: number };

// The stage's longer side at 100 % until the stage area has been measured, in CSS pixels.
const STAGE_PX = 480;
// The free border around the page inside the stage area at 100 %.
const STAGE_MARGIN = 48;
const EXAMPLE = "";

export function EditorStage(props: Props) {
  const { template, selectedId, zoom } = props;
  const { largura, altura, sangria } = template.pagina;
  const fullW = largura + 2 * sangria;
  const fullH = altura + 2 * sangria;
  const longer = Math.max(fullW, fullH) || 1;
  const stage = useRef<HTMLDivElement | null>(null);
  const drag = useRef<Drag | null>(null);
  const area = useRef<HTMLDivElement | null>(null);
  // At 100 % the page fits the stage area, whatever the window's size.
  const [room, setRoom] = useState<{ width: number; height: number } | null>(null);
  useEffect(() => {
    const el = area.current;
    if (!el || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(() => setRoom({ width: el.clientWidth, height: el.clientHeight }));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const setStage = (el: HTMLDivElement | null) => {
    stage.current = el;
    const { ref } = props;
    if (typeof ref === "function") ref(el);
    else if (ref) ref.current = el;
  };

  const startDrag = (event: PointerEvent<HTMLElement>, id: string, grip: Handle | "corpo") => {
    event.stopPropagation();
    const element = props.current().elementos.find((e) => e.id === id);
    if (!element) return;
    props.onSelect(id);
    if (element.travado) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const width = stage.current?.getBoundingClientRect().width ?? 0;
    drag.current = {
      id,
      grip,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      box: { x: element.x, y: element.y, largura: element.largura, altura: element.altura },
      scale: stageScale(width, largura, sangria),
    };
  };

  const moveDrag = (event: PointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId || !(d.scale > 0)) return;
    const box = dragBox(d.box, d.grip, (event.clientX - d.startX) / d.scale, (event.clientY - d.startY) / d.scale);
    props.onChange(updateElement(props.current(), d.id, box));
  };

  const endDrag = (event: PointerEvent<HTMLElement>) => {
    if (drag.current?.pointerId === event.pointerId) drag.current = null;
  };

  const index = props.amostra ? props.amostras.findIndex((a) => a.id === props.amostra?.id) : -1;
  const fit =
    room && room.width > STAGE_MARGIN && room.height > STAGE_MARGIN
      ? Math.min((room.width - STAGE_MARGIN) / (fullW || 1), (room.height - STAGE_MARGIN) / (fullH || 1))
      : STAGE_PX / longer;
  const stageWidth = Math.max(1, Math.round(fullW * fit * zoom));

  return (
    <section className="ce-center">
      <div className="ce-bar panel">
        {props.amostras.length > 0 ? (
          <label className="ce-bar-item">
            <span>Pré-visualizar com</span>
            <select
              className="input ce-input"
              value={props.amostra?.id ?? EXAMPLE}
              onChange={(e) => props.onTrocarAmostra(e.target.value === EXAMPLE ? null : e.target.value)}
            >
              <option value={EXAMPLE}>Dados de exemplo</option>
              {props.amostras.map((a) => (
                <option key={a.id} value={a.id}>
                  {a.formandoNome}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        {props.hasArt ? (
          <label
            className="ce-toggle ce-bar-item"
            title="Deixa a arte translúcida para você enxergar e posicionar o que está atrás dela. Não afeta a exportação."
          >
            <input type="checkbox" checked={props.xray} onChange={(e) => props.onXray(e.target.checked)} />
            <span>Raio-X da arte</span>
          </label>
        ) : null}
        <div className="ce-zoom ce-bar-item">
          <button type="button" className="icon-btn ce-mini" aria-label="Diminuir zoom" disabled={zoom <= 0.4} onClick={() => props.onZoom(stepZoom(zoom, -1))}>
            −
          </button>
          <span className="ce-zoom-value">{Math.round(zoom * 100)}%</span>
          <button type="button" className="icon-btn ce-mini" aria-label="Aumentar zoom" disabled={zoom >= 2.5} onClick={() => props.onZoom(stepZoom(zoom, 1))}>
            +
          </button>
        </div>
      </div>
      <div ref={area} className={`ce-stage-wrap${props.dropOver ? " is-drop" : ""}`}>
        <div
          ref={setStage}
          className="ce-stage"
          data-testid="ce-stage"
          data-fitted={room ? "true" : undefined}
          style={{ width: `${stageWidth}px`, aspectRatio: `${fullW || 1} / ${fullH || 1}` }}
          onPointerDown={() => props.onSelect(null)}
          onPointerMove={moveDrag}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
        >
          <ConvitePreview
            className="ce-preview"
            template={template}
            item={props.amostra}
            {...(index >= 0 ? { indice: index, total: props.amostras.length } : {})}
            maxPx={900}
            guias
            alta
            arteFantasma={props.xray ? 0.35 : 1}
          />
          {template.elementos.map((element) => {
            const chosen = element.id === selectedId;
            return (
              <div
                key={element.id}
                className={`ce-box${chosen ? " is-selected" : ""}${element.travado ? " is-locked" : ""}${element.visivel ? "" : " is-hidden"}`}
                data-testid={`ce-box-${element.id}`}
                title={element.nome}
                style={{ ...stagePlacement(element, template.pagina), transform: `rotate(${element.rotacao}deg)` }}
                onPointerDown={(e) => startDrag(e, element.id, "corpo")}
              >
                {chosen && !element.travado
                  ? HANDLES.map((h) => (
                      <span
                        key={h}
                        className={`ce-handle ce-handle--${h}`}
                        data-handle={h}
                        onPointerDown={(e) => startDrag(e, element.id, h)}
                      />
                    ))
                  : null}
              </div>
            );
          })}
        </div>
      </div>
      <p className="ce-hint">
        Arraste para posicionar, use as alças para redimensionar. Setas movem 0,5 mm (com Shift, 5 mm) e Delete apaga o elemento
        selecionado. Solte um PNG/JPG aqui (ou cole com Ctrl+V) para adicioná-lo como imagem; solte no painel Página e arte para
        virar o fundo.
      </p>
    </section>
  );
}
