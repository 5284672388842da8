// The pieces the video windows share: the window's clients, the category and class lists, the
// chips, the class combo, the age rating, the switches and the dialog frame of the three windows.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useLoad } from "../lib/useLoad";
import { ApiError } from "../shell";
import { useServices } from "../shell/services";
import { CloseIcon, DragRegion } from "../ui";
import { createVideoClients, type VideoClients } from "./clients";
import type { CategoryRecord, Turma } from "./types";

/** The video clients of this window, made once per services object. */
export function useVideoClients(): VideoClients {
  const services = useServices();
  return useMemo(() => createVideoClients(services), [services]);
}

export const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : fallback;

export const isAborted = (error: unknown) => error instanceof ApiError && error.code === "aborted";

const NO_CATEGORIAS: CategoryRecord[] = [];
const NO_TURMAS: Turma[] = [];

/** The categories, loaded once; an empty list when the load fails. */
export function useVideoCategories(): CategoryRecord[] {
  const { api } = useVideoClients();
  return useLoad((signal) => api.listVideoCategories(signal).catch(() => NO_CATEGORIAS), [api]).data ?? NO_CATEGORIAS;
}


/** The classes, loaded once. */
export function useTurmas(): { turmas: Turma[]; carregando: boolean } {
  const { api } = useVideoClients();
  const { data, loading } = useLoad((signal) => api.listTurmas(signal).catch(() => NO_TURMAS), [api]);
  return { turmas: data ?? NO_TURMAS, carregando: loading };
}

export function turmaLabel(turma: Turma): string {
  return [turma.nome || "Turma", turma.curso, turma.anoGraduella]
    .filter((p) => p !== null && p !== undefined && String(p) !== "")
    .join(" · ");
}

export function CategoryChips({ categorias, value, onChange, disabled }: {
  categorias: CategoryRecord[];
  value: number[];
  onChange: (ids: number[]) => void;
  disabled?: boolean;
}) {
  if (categorias.length === 0) return null;
  return (
    <div className="gtv-field">
      <span className="gtv-label">Categorias</span>
      <div className="gtv-chips">
        {categorias.map((c) => {
          const on = value.includes(c.id);
          return (
            <button
              key={c.id}
              type="button"
              className={on ? "gtv-chip is-on" : "gtv-chip"}
              aria-pressed={on}
              disabled={disabled}
              onClick={() => onChange(on ? value.filter((id) => id !== c.id) : [...value, c.id])}
            >
              {c.nome}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function TurmaCombo({ turmas, carregando, turmaId, turmaNome, onChange, disabled, hint }: {
  turmas: Turma[];
  carregando: boolean;
  turmaId: number | null;
  turmaNome: string | null;
  onChange: (turma: { id: number; nome: string } | null) => void;
  disabled?: boolean;
  hint?: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const [busca, setBusca] = useState("");
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);

  const chosen = turmaId === null ? null : turmas.find((t) => t.id === turmaId);
  const shown = turmaId === null ? "" : chosen ? turmaLabel(chosen) : turmaNome || `Turma #${turmaId}`;
  const needle = busca.trim().toLowerCase();
  const matches = turmas.filter(
    (t) => !needle || [t.nome, t.curso, t.codigo, t.anoGraduella].some((v) => v !== null && v !== undefined && String(v).toLowerCase().includes(needle)),
  );
  return (
    <div className="gtv-field" ref={box}>
      <span className="gtv-label">Turma</span>
      <div className="gtv-combo">
        <input
          className="input"
          aria-label="Turma"
          placeholder={carregando ? "Carregando…" : "Buscar turma…"}
          value={open ? busca : shown}
          disabled={disabled}
          onFocus={() => {
            setBusca("");
            setOpen(true);
          }}
          onChange={(event) => {
            setBusca(event.target.value);
            setOpen(true);
          }}
        />
        {turmaId !== null && !disabled && (
          <button type="button" className="icon-btn gtv-combo__clear" aria-label="Remover turma" title="Remover turma" onClick={() => onChange(null)}>
            <CloseIcon size={14} />
          </button>
        )}
        {open && !disabled && (
          <ul className="gtv-combo__list" role="listbox">
            {matches.length === 0 ? (
              <li className="gtv-combo__empty">Nenhuma turma encontrada</li>
            ) : (
              matches.map((t) => (
                <li key={t.id}>
                  <button
                    type="button"
                    role="option"
                    aria-selected={t.id === turmaId}
                    onClick={() => {
                      onChange({ id: t.id, nome: t.nome ?? turmaLabel(t) });
                      setOpen(false);
                    }}
                  >
                    {turmaLabel(t)}
                  </button>
                </li>
              ))
            )}
          </ul>
        )}
      </div>
      {hint && <span className="gtv-hint">{hint}</span>}
    </div>
  );
}

const AGE_RATINGS = [
  { value: "", button: "L", label: "Livre" },
  { value: "10", button: "10", label: "10 anos" },
  { value: "12", button: "12", label: "12 anos" },
  { value: "14", button: "14", label: "14 anos" },
  { value: "16", button: "16", label: "16 anos" },
  { value: "18", button: "18", label: "18 anos" },
];

export function AgeRatingField({ value, onChange, disabled }: { value: string; onChange: (v: string) => void; disabled?: boolean }) {
  const chosen = AGE_RATINGS.find((r) => r.value === value) ?? AGE_RATINGS[0]!;
  return (
    <div className="gtv-field">
      <span className="gtv-label">Classificação</span>
      <div className="gtv-segmented" role="group" aria-label="Classificação">
        {AGE_RATINGS.map((r) => (
          <button key={r.value} type="button" className={r.value === value ? "is-on" : ""} aria-pressed={r.value === value} disabled={disabled} onClick={() => onChange(r.value)}>
            {r.button}
          </button>
        ))}
      </div>
      <span className="gtv-hint">{chosen.label}</span>
    </div>
  );
}

export function Switch({ label, hint, checked, onChange, disabled }: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (v: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <label className="gtv-switch">
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="gtv-switch__track" aria-hidden="true" />
      <span className="gtv-switch__text">
        <strong>{label}</strong>
        {hint && <span className="gtv-hint">{hint}</span>}
      </span>
    </label>
  );
}

export type Display = "overlay" | "window";

export type GtvDialogProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  display: Display;
  showHeader?: boolean;
  wide?: boolean;
  padded?: boolean;
  footer?: ReactNode;
  onClose?: (() => void) | undefined;
  children: ReactNode;
  className?: string;
};

/** The frame of the video windows: a header that moves the window, the body and an optional footer. */
export function GtvDialog({ title, subtitle, display, showHeader = true, wide, padded = true, footer, onClose, children, className }: GtvDialogProps) {
  const head = showHeader && (
    <DragRegion className="gtv-dialog__head">
      <div className="gtv-dialog__titles">
        <h2 className="gtv-dialog__title">{title}</h2>
        {subtitle && <p className="gtv-dialog__subtitle">{subtitle}</p>}
      </div>
      {onClose && (
        <button type="button" className="icon-btn" aria-label="Fechar" title="Fechar" onClick={onClose}>
          <CloseIcon size={18} />
        </button>
      )}
    </DragRegion>
  );
  const classes = ["gtv-dialog", wide ? "gtv-dialog--wide" : "", className ?? ""].filter(Boolean).join(" ");
  const inner = (
    <>
      {head}
      <div className={padded ? "gtv-dialog__body gtv-dialog__body--padded" : "gtv-dialog__body"}>{children}</div>
      {footer && <div className="gtv-dialog__foot">{footer}</div>}
    </>
  );
  if (display === "window") return <div className={`${classes} gtv-dialog--window`}>{inner}</div>;
  return (
    <OverlayCard onClose={onClose} className={classes}>
      {inner}
    </OverlayCard>
  );
}

function OverlayCard({ onClose, className, children }: { onClose?: (() => void) | undefined; className: string; children: ReactNode }) {
  return (
    <div
      className="modal-overlay gtv-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose?.();
      }}
    >
      <div className={`${className} gtv-dialog--overlay`} role="dialog" aria-modal="true">
        {children}
      </div>
    </div>
  );
}
