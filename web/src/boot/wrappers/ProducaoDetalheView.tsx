import { useEffect, useState } from "react";
import { useServices } from "../../shell/services";
import { createStudioApi, ProducaoDetalheModal, studioHostsFrom, type KanbanCard, type KanbanColuna, type NivelPrazo } from "../../studio";
import { UploadProvider } from "../../uploads";
import { CenteredSpinner } from "../common";
import type { WrapperProps } from "../views";

type Loaded = { card: KanbanCard | null; coluna: KanbanColuna | undefined; levels: NivelPrazo[] };

export default function ProducaoDetalheView({ params }: WrapperProps) {
  const { api, platform, events, windows } = useServices();
  const selecaoId = params.selecaoId as number;
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  useEffect(() => {
    const controller = new AbortController();
    const studio = createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(platform.config) });
    // Both at once; a failure of either reads as nothing.
    void Promise.all([
      studio.getKanbanDados({ signal: controller.signal }).catch(() => null),
      studio.getDeliveryConfig({ signal: controller.signal }).catch(() => null),
    ]).then(([board, config]) => {
      if (controller.signal.aborted) return;
      const card = board?.selecoes?.find((c) => String(c.selecao_id) === String(selecaoId)) ?? null;
      const coluna = card ? board?.colunas?.find((c) => String(c.id) === String(card.coluna_id)) : undefined;
      const levels = Array.isArray(config?.config) ? config.config : [];
      setLoaded({ card, coluna, levels });
    });
    return () => controller.abort();
  }, [api, platform, selecaoId]);

  return (
    <UploadProvider secondary>
      {loaded === null ? (
        <CenteredSpinner />
      ) : (
        <ProducaoDetalheModal
          selecaoId={selecaoId}
          coluna={loaded.coluna}
          initialTab={params.tab === "entrega" ? "entrega" : "detalhes"}
          delivery={loaded.levels}
          entradaProducao={loaded.card?.entrada_producao ?? null}
          display="window"
          onClose={() => void windows.closeCurrentWindow()}
          onChanged={() => events.emitProducaoChanged()}
          onRemovido={() => {
            events.emitProducaoChanged();
            void windows.closeCurrentWindow();
          }}
        />
      )}
    </UploadProvider>
  );
}
