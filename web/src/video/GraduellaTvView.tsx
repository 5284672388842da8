// The GraduellaTv section: on-demand videos, the lives to come and the categories of the catalogue.

import { Suspense, useState } from "react";
import { Icon } from "../ui";
import { CategoriesTab } from "./CategoriesTab";
import { VideosTab } from "./VideosTab";
import "./video.css";

type Tab = "videos" | "lives" | "categorias";

export default function GraduellaTvView() {
  const [tab, setTab] = useState<Tab>("videos");
  const [categoriaFiltro, setCategoriaFiltro] = useState<number | null>(null);
  return (
    <div className="gtv-section">
      <header className="gtv-section__head">
        <div>
          <h1 className="gtv-section__title">GraduellaTv</h1>
          <p className="muted">Gestão do streaming: vídeos sob demanda, transmissões ao vivo e as categorias do acervo.</p>
        </div>
      </header>
      <div className="gtv-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "videos"} className={tab === "videos" ? "gtv-tab is-active" : "gtv-tab"} onClick={() => setTab("videos")}>
          <Icon name="Video" size={16} /> Vídeos
        </button>
        <button type="button" role="tab" aria-selected={false} className="gtv-tab" disabled title="Transmissões ao vivo em breve">
          <Icon name="Live tv" size={16} /> Lives <span className="gtv-tag">Em breve</span>
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === "categorias"}
          className={tab === "categorias" ? "gtv-tab is-active" : "gtv-tab"}
          onClick={() => setTab("categorias")}
        >
          <Icon name="Grid interface" size={16} /> Categorias
        </button>
      </div>
      <Suspense fallback={null}>
        {tab === "videos" ? (
          <VideosTab categoriaInicial={categoriaFiltro} />
        ) : (
          <CategoriesTab
            onVerVideos={(id) => {
              setCategoriaFiltro(id);
              setTab("videos");
            }}
          />
        )}
      </Suspense>
    </div>
  );
}
