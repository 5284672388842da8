// The administration of one selection, as a child window or an overlay: its data, products and
// payments; the photos that carry the graduate's observations; the terms and the invitation name;
// and the status and lifecycle actions in the footer.

import { useState } from "react";
import { absoluteMediaUrl, formatDate } from "../../lib/format";
import { useServices } from "../../shell/services";
import { Img } from "../../ui";
import type { Selecao, SelecaoFoto } from "../types";
import { useStudioApi } from "../shared/hooks";
import { isOn, selecaoStatusClass, selecaoStatusLabel } from "../shared/status";
import { Avatar, StatusBadge, StudioDialog } from "../shared/ui";
import { SelecaoActions } from "./SelecaoActions";
import { SelecaoInfo } from "./SelecaoInfo";
import "../studio.css";

export type SelecaoDetalheModalProps = {
  selecao: Selecao;
  display: "overlay" | "window";
  onClose: () => void;
  onChanged?: (() => void) | undefined;
  onRemoved?: (() => void) | undefined;
  onDeleted?: (() => void) | undefined;
};

type Tab = "info" | "obs" | "termo";

const hasText = (value: string | null | undefined) => (value ?? "").trim() !== "";

/** "12/03/2026, 20:00" in pt-BR; an unparseable date falls back to the day alone. */
export function acceptedAt(value: string | null | undefined): string {
  const date = new Date(value ?? "");
  if (Number.isNaN(date.getTime())) return formatDate(value);
  return date.toLocaleString("pt-BR", { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function SelecaoDetalheModal({ selecao: given, display, onClose, onChanged, onRemoved, onDeleted }: SelecaoDetalheModalProps) {
  const studio = useStudioApi();
  const [selecao, setSelecao] = useState(given);
  const [tab, setTab] = useState<Tab>("info");
  const nome = selecao.formando_nome || `Seleção #${selecao.id}`;
  const fotos = selecao.fotos ?? [];
  const comObs = fotos.filter((f) => hasText(f.observacao));
  const termoCount = (hasText(selecao.assinatura_digital) ? 1 : 0) + (hasText(selecao.nome_convite) || hasText(selecao.nome_foto_convite) ? 1 : 0);

  // Reloads its own copy (a failure keeps the old one), then tells the caller.
  const refresh = async (after: (() => void) | undefined) => {
    try {
      setSelecao(await studio.getSelecao(selecao.id));
    } catch {
      // The copy stays as it was.
    }
    after?.();
  };

  const head = (
    <div className="seld-head">
      <Avatar src={selecao.formando_avatar} name={selecao.formando_nome} size={44} />
      <div className="seld-head__text">
        <div className="seld-head__title">
          <strong>{nome}</strong>
          <StatusBadge cls={selecaoStatusClass(selecao.status)}>{selecaoStatusLabel(selecao.status)}</StatusBadge>
        </div>
        <span className="st-muted">{[selecao.servico_nome, selecao.turma_nome].filter(Boolean).join(" · ")}</span>
      </div>
    </div>
  );

  return (
    <StudioDialog
      display={display}
      onClose={onClose}
      className="seld"
      label={nome}
      head={head}
      foot={
        <SelecaoActions
          selecao={selecao}
          onChanged={() => refresh(onChanged)}
          onRemoved={() => void refresh(onRemoved ?? onChanged)}
          onDeleted={onDeleted}
        />
      }
    >
      <div className="seld-tabs" role="tablist">
        <TabButton active={tab === "info"} onClick={() => setTab("info")}>
          Informações
        </TabButton>
        <TabButton active={tab === "obs"} onClick={() => setTab("obs")} badge={comObs.length}>
          Observações
        </TabButton>
        <TabButton active={tab === "termo"} onClick={() => setTab("termo")} badge={termoCount}>
          Termo &amp; Convite
        </TabButton>
      </div>
      {tab === "info" && <SelecaoInfo key={String(selecao.id)} selecao={selecao} onChanged={() => refresh(onChanged)} />}
      {tab === "obs" && <Observacoes fotos={comObs} />}
      {tab === "termo" && <Termo selecao={selecao} />}
    </StudioDialog>
  );
}

function TabButton({ active, onClick, badge = 0, children }: { active: boolean; onClick: () => void; badge?: number; children: React.ReactNode }) {
  return (
    <button type="button" role="tab" aria-selected={active} className={active ? "seld-tab seld-tab--active" : "seld-tab"} onClick={onClick}>
      {children}
      {badge > 0 && <span className="seld-tab__badge">{badge}</span>}
    </button>
  );
}

function Observacoes({ fotos }: { fotos: SelecaoFoto[] }) {
  const { windows } = useServices();
  if (fotos.length === 0) return <p className="st-muted">Nenhuma observação registrada nas fotos.</p>;
  return (
    <ul className="seld-obs">
      {fotos.map((foto) => {
        const url = foto.url_original || foto.url_thumbnail || "";
        return (
          <li key={String(foto.id)} className="seld-obs__row">
            <button type="button" className="seld-obs__thumb" title={foto.nome_arquivo} onClick={() => url && void windows.openPhotoPreview({ url, nome: foto.nome_arquivo })}>
              <Img src={foto.url_thumbnail || foto.url_original} alt={foto.nome_arquivo} loading="lazy" />
            </button>
            <div>
              <strong>{foto.nome_arquivo}</strong>
              <p>{foto.observacao}</p>
            </div>
          </li>
        );
      })}
    </ul>
  );
}

function Termo({ selecao }: { selecao: Selecao }) {
  const { config } = useServices();
  const assinatura = selecao.assinatura_digital ?? "";
  const src = assinatura.startsWith("data:") ? assinatura : absoluteMediaUrl(assinatura, config.dashboard);
  const convite = selecao.nome_convite || selecao.nome_foto_convite;
  const qtd = selecao.qtd_convite;
  return (
    <div className="seld-termo">
      <section className="seld-card panel">
        <h4> Termo de seleção</h4>
        {hasText(assinatura) ? (
          <>
            <Img src={src} alt="Assinatura" className="seld-termo__sig" fallback={<span className="st-muted">Assinatura indisponível</span>} />
            {selecao.data_aceite_termo && <p>Aceito em {acceptedAt(selecao.data_aceite_termo)}</p>}
          </>
        ) : (
          <p className="st-muted">Termo ainda não assinado pelo formando.</p>
        )}
      </section>
      <section className="seld-card panel">
        <h4> Convite</h4>
        <p>{convite || <span className="st-muted">Nenhum nome de convite definido.</span>}</p>
        {isOn(selecao.tem_convite) && typeof qtd === "number" && (
          <p className="st-muted">{qtd === 1 ? `${qtd} foto marcada como convite.` : `${qtd} fotos marcadas como convite.`}</p>
        )}
      </section>
    </div>
  );
}
