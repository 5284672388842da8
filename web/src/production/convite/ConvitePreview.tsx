// A live preview of an invitation: rendered off screen at a low resolution sized to the box, 50 ms
// after the last change, and copied onto the visible canvas only when it is still the latest, so
// that a burst of edits never shows an older picture over a newer one.

import { useEffect, useRef, useState } from "react";
import { releaseCanvas, renderConvite } from "./render";
import type { ConviteItem, ConviteLayout } from "./types";
import "./convite.css";
import { messageOf } from "./errors";

export type ConvitePreviewProps = {
  template: ConviteLayout;
  item?: ConviteItem | null;
  indice?: number;
  total?: number;
  /** The longer side of the preview, in CSS pixels. */
  maxPx?: number;
  guias?: boolean;
  arteFantasma?: number;
  alta?: boolean;
  onRendered?: (canvas: HTMLCanvasElement) => void;
  className?: string;
};

export const PREVIEW_DEBOUNCE_MS = 50;

/** The resolution that puts the page's longer side (bleed included) at maxPx, never below 24 dpi. */
export function previewDpi(layout: Pick<ConviteLayout, "pagina">, maxPx: number): number {
  const { largura, altura, sangria } = layout.pagina;
  const longer = Math.max(largura, altura) + 2 * sangria;
  return longer > 0 ? Math.max(24, (maxPx * 25.4) / longer) : 96;
}


export function ConvitePreview({
  template, item = null, indice, total, maxPx = 420, guias, arteFantasma, alta, onRendered, className,
}: ConvitePreviewProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  const latest = useRef(0);
  const rendered = useRef(onRendered);
  const [erro, setErro] = useState<string | null>(null);
  const dpi = previewDpi(template, maxPx);

  useEffect(() => {
    rendered.current = onRendered;
  }, [onRendered]);

  useEffect(() => {
    const mine = ++latest.current;
    const timer = setTimeout(() => {
      renderConvite(template, item, {
        dpi,
        // A preview draws its photos a few hundred pixels wide: never from a full-size decode.
        reduzir: true,
        ...(indice !== undefined ? { indice } : {}),
        ...(total !== undefined ? { total } : {}),
        ...(guias !== undefined ? { guias } : {}),
        ...(arteFantasma !== undefined ? { arteFantasma } : {}),
        ...(alta !== undefined ? { alta } : {}),
      }).then(
        (drawn) => {
          const target = ref.current;
          if (mine === latest.current && target) {
            target.width = drawn.width;
            target.height = drawn.height;
            target.getContext("2d")?.drawImage(drawn, 0, 0);
            setErro(null);
            rendered.current?.(target);
          }
          releaseCanvas(drawn);
        },
        (e: unknown) => {
          if (mine === latest.current) setErro(messageOf(e) || "Falha ao desenhar o convite.");
        },
      );
    }, PREVIEW_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [template, item, indice, total, dpi, guias, arteFantasma, alta]);

  const { largura, altura, sangria } = template.pagina;
  const w = largura + 2 * sangria;
  const h = altura + 2 * sangria;
  const longer = Math.max(w, h) || 1;
  const style = { width: `${Math.round((maxPx * w) / longer)}px`, aspectRatio: `${w || 1} / ${h || 1}` };

  return (
    <div className={className ? `convite-preview ${className}` : "convite-preview"}>
      <canvas ref={ref} className="convite-preview__canvas" style={style} aria-label={`Prévia: ${template.nome}`} />
      {erro && <p className="convite-preview__erro" role="alert">{erro}</p>}
    </div>
  );
}
