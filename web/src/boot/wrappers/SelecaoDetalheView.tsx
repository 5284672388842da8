import { useEffect, useState } from "react";
import { useServices } from "../../shell/services";
import { createStudioApi, SelecaoDetalheModal, studioHostsFrom, type Selecao } from "../../studio";
import { CenteredMessage, CenteredSpinner } from "../common";
import type { WrapperProps } from "../views";

export const SELECAO_LOAD_FAILED = "Não foi possível carregar a seleção.";

type Load = { state: "loading" } | { state: "failed" } | { state: "ready"; selecao: Selecao };

export default function SelecaoDetalheView({ params }: WrapperProps) {
  const { api, platform, events, windows } = useServices();
  const id = params.id as number;
  const [load, setLoad] = useState<Load>({ state: "loading" });

  useEffect(() => {
    const controller = new AbortController();
    const studio = createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(platform.config) });
    studio.getSelecao(id, { signal: controller.signal }).then(
      (selecao) => !controller.signal.aborted && setLoad({ state: "ready", selecao }),
      () => !controller.signal.aborted && setLoad({ state: "failed" }),
    );
    return () => controller.abort();
  }, [api, platform, id]);

  if (load.state === "loading") return <CenteredSpinner />;
  if (load.state === "failed") return <CenteredMessage>{SELECAO_LOAD_FAILED}</CenteredMessage>;
  return (
    <SelecaoDetalheModal
      selecao={load.selecao}
      display="window"
      onChanged={() => events.emitSelecaoChanged(id, false)}
      // A removal the screen reports keeps the window open; a deletion closes it.
      onRemoved={() => events.emitSelecaoChanged(id, true)}
      onDeleted={() => {
        events.emitSelecaoChanged(id, true);
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
