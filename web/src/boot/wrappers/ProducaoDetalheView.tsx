import { useEffect, useState } from "react";
import { useServices } from "../../shell/services";
import { createStudioApi, studioHostsFrom } from "../../studio";
import { UploadProvider } from "../../uploads";
import { CenteredSpinner } from "../common";
import type { WrapperProps } from "../views";
import { ScreenSlot } from "./common";

type Loaded = { board: unknown; deliveryConfig: unknown };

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
      if (!controller.signal.aborted) setLoaded({ board, deliveryConfig: config?.config ?? null });
    });
    return () => controller.abort();
  }, [api, platform]);

  return (
    <UploadProvider secondary>
      {loaded === null ? (
        <CenteredSpinner />
      ) : (
        <ScreenSlot
          title={`Seleção #${selecaoId}`}
          actions={{
            onChanged: () => events.emitProducaoChanged(),
            onRemoved: () => {
              events.emitProducaoChanged();
              void windows.closeCurrentWindow();
            },
          }}
        />
      )}
    </UploadProvider>
  );
}
