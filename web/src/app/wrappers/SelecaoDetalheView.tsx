import { useMemo } from "react";
import { useLoad } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import { createStudioApi, SelecaoDetalheModal, studioHostsFrom, type Selecao } from "../../studio";
import { CenteredMessage, CenteredSpinner } from "../../boot/common";
import type { WrapperProps } from "../../boot/viewParams";

export const SELECAO_LOAD_FAILED = "Não foi possível carregar a seleção.";

export default function SelecaoDetalheView({ params }: WrapperProps) {
  const { api, platform, events, windows } = useServices();
  const id = params.id as number;
  const studio = useMemo(() => createStudioApi({ apiRequest: api.apiRequest, ...studioHostsFrom(platform.config) }), [api, platform]);
  const load = useLoad<Selecao>((signal) => studio.getSelecao(id, { signal }), [studio, id]);

  if (load.loading) return <CenteredSpinner />;
  if (load.error || load.data === undefined) return <CenteredMessage>{SELECAO_LOAD_FAILED}</CenteredMessage>;
  return (
    <SelecaoDetalheModal
      selecao={load.data}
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
