import { useEffect, useState } from "react";
import { Img, Spinner, useToast } from "../../ui";
import type { SelecaoFoto } from "../types";
import { useCopyText } from "./hooks";
import "../studio.css";
import type { ConferenciaState } from "./useConferencia";

type Filtro = "todas" | "faltando" | "enviadas";

const SHOWN_MISSING = 6;

/** The conference of the graduate's chosen photos against the files of a delivery. */
export function ConferenciaSelecao({ conferencia, defaultOpen = false }: { conferencia: ConferenciaState; defaultOpen?: boolean }) {
  const { loading, selecionadas, enviadas, faltantes } = conferencia;
  const toast = useToast();
  const copyText = useCopyText();
  const [open, setOpen] = useState(defaultOpen);
  const [filtro, setFiltro] = useState<Filtro>("todas");
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  if (loading) {
    return (
      <div className="st-conf panel st-conf--loading">
        <Spinner size={14} /> Conferindo a seleção do formando…
      </div>
    );
  }
  if (selecionadas.length === 0) return null;

  const n = selecionadas.length;
  const m = faltantes.length;
  const sentKeys = new Set(enviadas);
  const copyList = async () => {
    try {
      await copyText(faltantes.map((f) => f.nome_arquivo).join("\n"));
      setCopied(true);
      toast.notify("Lista de pendências copiada");
    } catch (error) {
      toast.notify(error instanceof Error && error.message ? error.message : "Não foi possível copiar", "error");
    }
  };
  const shown: SelecaoFoto[] = filtro === "faltando" ? faltantes : filtro === "enviadas" ? enviadas : selecionadas;
  const missingNames = faltantes.slice(0, SHOWN_MISSING).map((f) => f.nome_arquivo).join(", ");
  const more = m - SHOWN_MISSING;

  return (
    <section className="st-conf panel">
      {m === 0 ? (
        <div className="st-conf__ok">Todas as {n} fotos selecionadas pelo formando já foram enviadas nesta entrega.</div>
      ) : (
        <div className="st-conf__warn">
          <div>
            <strong>Faltam {m} de {n} fotos selecionadas serem enviadas:</strong>{" "}
            <span className="st-conf__names">
              {missingNames}
              {more > 0 ? ` e mais ${more}…` : ""}
            </span>
          </div>
          <div className="st-conf__buttons">
            <button
              type="button"
              className="btn btn--ghost btn--sm"
              onClick={() => {
                setOpen(true);
                setFiltro("faltando");
              }}
            >
              Ver faltantes
            </button>
            <button type="button" className="btn btn--ghost btn--sm" onClick={() => void copyList()}>
              {copied ? "Copiado!" : "Copiar lista"}
            </button>
          </div>
        </div>
      )}
      <button type="button" className="st-conf__toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? "▾" : "▸"} Fotos selecionadas pelo formando ({n})
      </button>
      {open && (
        <div className="st-conf__body">
          <div className="st-chips">
            {(
              [
                ["todas", `Todas (${n})`],
                ["faltando", `Faltando (${m})`],
                ["enviadas", `Enviadas (${enviadas.length})`],
              ] as const
            ).map(([key, label]) => (
              <button
                key={key}
                type="button"
                className={filtro === key ? "st-chip st-chip--active" : "st-chip"}
                aria-pressed={filtro === key}
                onClick={() => setFiltro(key)}
              >
                {label}
              </button>
            ))}
          </div>
          {shown.length === 0 ? (
            <p className="st-muted">Nenhuma foto neste filtro.</p>
          ) : (
            <div className="st-conf__grid">
              {shown.map((foto) => {
                const sent = sentKeys.has(foto);
                return (
                  <div key={String(foto.id)} className="st-conf__tile">
                    <Img src={foto.url_thumbnail ?? foto.url_original} alt={foto.nome_arquivo} loading="lazy" />
                    <span
                      className={sent ? "st-conf__tag st-conf__tag--sent" : "st-conf__tag st-conf__tag--missing"}
                      title={sent ? "Arquivo enviado na entrega" : "Ainda não enviado"}
                    >
                      {sent ? "Enviada" : "Faltando"}
                    </span>
                    <span className="st-conf__name">{foto.nome_arquivo}</span>
                  </div>
                );
              })}
            </div>
          )}
        </div>
      )}
    </section>
  );
}
