// The galleries section: the sidebar list, and in the content area the selected gallery or the home
// grid. New galleries open in their own window (an overlay in a plain browser).

import { useContext, useEffect, useMemo, useState } from "react";
import { useLoad } from "../lib/useLoad";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { FrameDepsContext } from "../shell/frameDeps";
import { Icon, Img, Pagination, Spinner } from "../ui";
import { useDropdown } from "./common";
import { GalleryView } from "./GalleryView";
import { NovaGaleriaModal } from "./GaleriaForm";
import { useGalleryApi, useUploadsOptional } from "./hooks";
import {
  activeFilterCount,
  categoryLabel,
  clampPage,
  DEFAULT_FILTERS,
  filterGalleries,
  isVideoCategory,
  pageCount,
  plural,
  turmasOf,
  type AttributeChip,
  type CategoryChip,
  type GalleryFilters,
  type SortKey,
} from "./logic";
import type { Galeria } from "./types";
import "./galleries.css";

const SIDEBAR_PAGE = 30;
const HOME_PAGE = 24;

const NO_GALERIAS: Galeria[] = [];

export default function GaleriasWorkspace() {
  const api = useGalleryApi();
  const { windows } = useServices();
  const uploads = useUploadsOptional();
  const [selected, setSelected] = useState<number | null>(null);
  const [novaOverlay, setNovaOverlay] = useState(false);
  const listing = useLoad((signal) => api.listGalerias(signal), [api]);
  // On a failure the list stays as it was; the skeleton shows only until the first answer.
  const galerias = listing.data ?? NO_GALERIAS;
  const loading = listing.data === undefined && listing.error === null;
  const load = listing.reload;

  const last = uploads?.lastUploaded;
  useEffect(() => {
    if (last?.kind === "gallery") load();
  }, [last, load]);

  useAppEvent("uploader:galeria-created", ({ id }) => {
    setSelected(id);
    load();
  });

  const openNova = async () => {
    if (!(await windows.openNovaGaleriaWindow())) setNovaOverlay(true);
  };

  return (
    <div className="workspace galerias-workspace">
      <GaleriasSidebar
        galerias={galerias}
        loading={loading}
        selectedId={selected}
        onSelect={setSelected}
        onNew={() => void openNova()}
        onHome={() => setSelected(null)}
      />
      <main className="content galerias-content">
        {selected !== null ? (
          <GalleryView
            key={selected}
            galeriaId={selected}
            onBack={() => setSelected(null)}
            onChanged={() => load()}
            onDeleted={() => {
              setSelected(null);
              load();
            }}
          />
        ) : (
          <GaleriasHome galerias={galerias} loading={loading} onOpen={setSelected} onNew={() => void openNova()} />
        )}
      </main>
      {novaOverlay && (
        <NovaGaleriaModal
          onClose={() => setNovaOverlay(false)}
          onCreated={(id) => {
            setNovaOverlay(false);
            setSelected(id);
            load();
          }}
        />
      )}
    </div>
  );
}

function useActiveCount(galeriaId: number): number {
  const uploads = useUploadsOptional();
  return uploads ? uploads.activeCount("gallery", galeriaId) : 0;
}

function Cover({ g, size }: { g: Galeria; size: number }) {
  const video = isVideoCategory(g.categoria);
  return (
    <span className="gal-cover">
      <Img src={g.foto_capa_url ?? null} alt="" loading="lazy" fallback={<Icon name={video ? "Video" : "Image"} size={size} />} />
      {video && (
        <span className="gal-cover__video" title="Galeria de vídeo">
          <Icon name="Video" size={12} />
        </span>
      )}
    </span>
  );
}

function Sending({ galeriaId }: { galeriaId: number }) {
  const n = useActiveCount(galeriaId);
  if (n <= 0) return null;
  return (
    <span className="gal-sending" title={`${n} enviando`}>
      <Spinner size={12} />
      {n}
    </span>
  );
}

const CATEGORY_CHIPS: [CategoryChip, string][] = [
  ["todas", "Todas"], ["fotos", "Fotos"], ["selecao", "Seleção"], ["video", "Vídeo"], ["facial", "Facial"],
];
const ATTRIBUTE_CHIPS: [AttributeChip, string][] = [
  ["facial", "Facial"], ["restritas", "Restritas"], ["publicas", "Públicas"], ["vazias", "Vazias"],
];
const SORTS: [SortKey, string][] = [
  ["recentes", "Mais recentes"], ["antigas", "Mais antigas"], ["nome", "Nome (A–Z)"], ["mais-fotos", "Mais fotos"], ["menos-fotos", "Menos fotos"],
];

export type GaleriasSidebarProps = {
  galerias: Galeria[];
  loading: boolean;
  selectedId: number | null;
  onSelect: (id: number) => void;
  onNew: () => void;
  onHome: () => void;
};

export function GaleriasSidebar({ galerias, loading, selectedId, onSelect, onNew, onHome }: GaleriasSidebarProps) {
  const [filters, setFilters] = useState<GalleryFilters>(DEFAULT_FILTERS);
  const [showFilters, setShowFilters] = useState(false);
  const [page, setPage] = useState(1);
  const shown = useMemo(() => filterGalleries(galerias, filters), [galerias, filters]);
  const turmas = useMemo(() => turmasOf(galerias), [galerias]);
  const badge = activeFilterCount(filters);
  const current = clampPage(page, shown.length, SIDEBAR_PAGE);
  const change = (next: Partial<GalleryFilters>) => {
    setFilters((f) => ({ ...f, ...next }));
    setPage(1);
  };
  const toggleAttribute = (a: AttributeChip) => {
    const next = new Set(filters.attributes);
    if (next.has(a)) next.delete(a);
    else next.add(a);
    change({ attributes: next });
  };

  return (
    <aside className="gal-sidebar">
      <div className="gal-sidebar__head">
        <h2>
          Galerias <span className="gal-count">{shown.length !== galerias.length ? `${shown.length}/${galerias.length}` : galerias.length}</span>
        </h2>
        <button type="button" className="icon-btn" title="Página inicial" aria-label="Página inicial" onClick={onHome}>
          <Icon name="Home" size={18} />
        </button>
        <button type="button" className="icon-btn icon-btn--primary" title="Nova galeria" aria-label="Nova galeria" onClick={onNew}>
          <Icon name="Plus 4 " size={18} />
        </button>
      </div>
      <div className="gal-sidebar__search">
        <input
          className="input"
          placeholder="Buscar galeria, turma ou formando…"
          title="Buscar galeria, turma ou formando…"
          value={filters.search}
          onChange={(e) => change({ search: e.target.value })}
        />
        <button
          type="button"
          className={showFilters ? "btn btn--ghost gal-filter-btn is-open" : "btn btn--ghost gal-filter-btn"}
          onClick={() => setShowFilters((v) => !v)}
        >
          <Icon name="Filter" size={16} />
          Filtros
          {badge > 0 && <span className="gal-badge">{badge}</span>}
        </button>
      </div>
      {showFilters && (
        <div className="gal-filters">
          <div className="gal-chips">
            {CATEGORY_CHIPS.map(([key, label]) => (
              <button key={key} type="button" className={filters.category === key ? "chip is-on" : "chip"} onClick={() => change({ category: key })}>
                {label}
              </button>
            ))}
          </div>
          <div className="gal-chips">
            {ATTRIBUTE_CHIPS.map(([key, label]) => (
              <button key={key} type="button" className={filters.attributes.has(key) ? "chip is-on" : "chip"} onClick={() => toggleAttribute(key)}>
                {label}
              </button>
            ))}
          </div>
          <label className="gal-field">
            <span>Turma</span>
            <TurmaCombo turmas={turmas} value={filters.turmaId} onChange={(turmaId) => change({ turmaId })} />
          </label>
          <label className="gal-field">
            <span>Ordenar por</span>
            <select className="input" value={filters.sort} onChange={(e) => change({ sort: e.target.value as SortKey })}>
              {SORTS.map(([key, label]) => (
                <option key={key} value={key}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="btn btn--ghost" onClick={() => change({ ...DEFAULT_FILTERS, search: filters.search })}>
            Limpar filtros
          </button>
        </div>
      )}
      <div className="gal-list">
        {loading && galerias.length === 0
          ? Array.from({ length: 7 }, (_, i) => <div key={i} className="gal-item gal-item--skeleton" />)
          : shown.length === 0
            ? <p className="muted gal-empty-line">Nenhuma galeria encontrada</p>
            : shown.slice((current - 1) * SIDEBAR_PAGE, current * SIDEBAR_PAGE).map((g) => (
                <button
                  key={g.id}
                  type="button"
                  className={g.id === selectedId ? "gal-item is-selected" : "gal-item"}
                  onClick={() => onSelect(g.id)}
                >
                  <Cover g={g} size={18} />
                  <span className="gal-item__text">
                    <strong>{g.nome}</strong>
                    <small>{g.turma_nome}</small>
                    <small className="muted">
                      {categoryLabel(g.categoria)} · {g.qtd_fotos ?? 0}
                    </small>
                  </span>
                  <Sending galeriaId={g.id} />
                </button>
              ))}
      </div>
      <Pagination page={current} totalPages={pageCount(shown.length, SIDEBAR_PAGE)} onChange={setPage} />
      <SidebarFooter />
    </aside>
  );
}

function SidebarFooter() {
  const { platform } = useServices();
  // The main frame's updater; absent where the list is shown outside the frame.
  const updater = useContext(FrameDepsContext);
  const version = typeof (platform.config as Record<string, unknown>).version === "string"
    ? String((platform.config as Record<string, unknown>).version) : "";
  const checking = updater?.checking === true;
  return (
    <div className="gal-sidebar__foot">
      <span>
        <strong>Vamoli Uploader</strong>
        {version && <small className="muted">v{version}</small>}
      </span>
      <button
        type="button"
        className="icon-btn"
        title={checking ? "Verificando…" : "Buscar atualização"}
        aria-label={checking ? "Verificando…" : "Buscar atualização"}
        disabled={checking}
        onClick={() => updater?.checkNow(false)}
      >
        {checking ? <Spinner size={14} /> : <Icon name="Refresh-1" size={16} />}
      </button>
    </div>
  );
}

function TurmaCombo({ turmas, value, onChange }: { turmas: { id: number; nome: string }[]; value: number | null; onChange: (id: number | null) => void }) {
  const { open, setOpen, ref } = useDropdown<HTMLDivElement>();
  const [q, setQ] = useState("");
  const chosen = turmas.find((t) => t.id === value);
  const matches = turmas.filter((t) => t.nome.toLowerCase().includes(q.trim().toLowerCase()));
  return (
    <div className="gal-combo" ref={ref}>
      <input
        className="input"
        value={open ? q : chosen?.nome ?? ""}
        placeholder={turmas.length === 0 ? "Sem turmas" : "Todas as turmas"}
        disabled={turmas.length === 0}
        onFocus={() => {
          setQ("");
          setOpen(true);
        }}
        onChange={(e) => setQ(e.target.value)}
      />
      {open && (
        <div className="gal-combo__menu" role="listbox">
          <button type="button" onClick={() => { onChange(null); setOpen(false); }}>
            Todas as turmas
          </button>
          {matches.map((t) => (
            <button key={t.id} type="button" className={t.id === value ? "is-on" : undefined} onClick={() => { onChange(t.id); setOpen(false); }}>
              {t.nome}
            </button>
          ))}
          {matches.length === 0 && <span className="muted">Nenhuma turma encontrada</span>}
        </div>
      )}
    </div>
  );
}

export type GaleriasHomeProps = { galerias: Galeria[]; loading: boolean; onOpen: (id: number) => void; onNew: () => void };

export function GaleriasHome({ galerias, loading, onOpen, onNew }: GaleriasHomeProps) {
  const [q, setQ] = useState("");
  const [page, setPage] = useState(1);
  const search = q.trim().toLowerCase();
  const shown = useMemo(
    () => galerias.filter((g) => !search || [g.nome, g.turma_nome].some((t) => (t ?? "").toLowerCase().includes(search))),
    [galerias, search],
  );
  const current = clampPage(page, shown.length, HOME_PAGE);
  return (
    <div className="gal-home">
      <div className="gal-home__head">
        <div>
          <h1>Galerias</h1>
          <span className="muted">{plural(galerias.length, "galeria", "galerias")}</span>
        </div>
        <input className="input" placeholder="Buscar galeria…" value={q} onChange={(e) => { setQ(e.target.value); setPage(1); }} />
        <button type="button" className="btn btn--primary" onClick={onNew}>
          <Icon name="Plus 4 " size={16} />
          Nova galeria
        </button>
      </div>
      {loading && galerias.length === 0 ? (
        <div className="gal-cards">{Array.from({ length: 8 }, (_, i) => <div key={i} className="gal-card panel panel--raised gal-card--skeleton" />)}</div>
      ) : shown.length === 0 ? (
        <div className="gal-empty">
          <Icon name="Image" size={36} />
          {search ? (
            <>
              <h3>Nenhuma galeria encontrada</h3>
              <p className="muted">Tente outro termo de busca.</p>
            </>
          ) : (
            <>
              <h3>Nenhuma galeria ainda</h3>
              <p className="muted">Crie a primeira galeria para começar a enviar fotos.</p>
              <button type="button" className="btn btn--primary" onClick={onNew}>Nova galeria</button>
            </>
          )}
        </div>
      ) : (
        <div className="gal-cards">
          {shown.slice((current - 1) * HOME_PAGE, current * HOME_PAGE).map((g) => (
            <button key={g.id} type="button" className="gal-card panel panel--raised" onClick={() => onOpen(g.id)}>
              <span className="gal-card__cover">
                <Cover g={g} size={30} />
                <span className="gal-card__badge">{categoryLabel(g.categoria)}</span>
                <HomeSending galeriaId={g.id} />
              </span>
              <span className="gal-card__body">
                <strong>{g.nome}</strong>
                <small className="muted">{g.turma_nome}</small>
                <small>
                  {plural(g.qtd_fotos ?? 0, "foto", "fotos")}
                  {(g.qtd_faces ?? 0) > 0 && ` · ${plural(g.qtd_faces ?? 0, "face", "faces")}`}
                </small>
              </span>
            </button>
          ))}
        </div>
      )}
      <Pagination page={current} totalPages={pageCount(shown.length, HOME_PAGE)} onChange={setPage} />
    </div>
  );
}

function HomeSending({ galeriaId }: { galeriaId: number }) {
  const n = useActiveCount(galeriaId);
  if (n <= 0) return null;
  return (
    <span className="gal-card__sending" title={`${n} enviando`}>
      <Spinner size={12} /> {n}
    </span>
  );
}

