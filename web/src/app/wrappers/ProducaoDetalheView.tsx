import { useMemo } from "react";
import { useLoad } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import { createStudioApi, ProducaoDetalheModal, studioHostsFrom, type KanbanCard, type KanbanColuna, type NivelPrazo } from "../../studio";
import { UploadProvider } from "../../uploads";
import { CenteredSpinner } from "../../boot/common";
import type { WrapperProps } from "../../boot/viewParams";

type Loaded = { card: KanbanCard | null; coluna: KanbanColuna | undefined; levels: NivelPrazo[] };

export default function ProducaoDetalheView({ params }: WrapperProps) {
  const { api, platform, events, windows } = useServices();
  const selecaoId = params.selecaoId as number;
  const studio = useMemo(() => createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(platform.config) }), [api, platform]);
  const { data: loaded } = useLoad<Loaded>(
    async (signal) => {
      // Both at once; a failure of either reads as nothing.
      const [board, config] = await Promise.all([
        studio.getKanbanDados({ signal }).catch(() => null),
        studio.getDeliveryConfig({ signal }).catch(() => null),
      ]);
      const card = board?.selecoes?.find((c) => String(c.selecao_id) === String(selecaoId)) ?? null;
      const coluna = card ? board?.colunas?.find((c) => String(c.id) === String(card.coluna_id)) : undefined;
      const levels = Array.isArray(config?.config) ? config.config : [];
      return { card, coluna, levels };
    },
    [studio, selecaoId],
  );

  return (
    <UploadProvider secondary>
      {loaded === undefined ? (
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
