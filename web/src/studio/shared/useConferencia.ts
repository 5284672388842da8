import { useMemo } from "react";
import { useLoad } from "../../lib/useLoad";
import type { Id, SelecaoFoto } from "../types";
import { compareSelecao, type Conferencia } from "./conferencia";
import { useStudioApi } from "./hooks";

export type ConferenciaState = Conferencia & {
  loading: boolean;
  /** The photos could not be loaded: the lists are empty for want of an answer, not of photos. */
  failed?: boolean;
};

/**
 * The conference of a selection's photos against delivered file names. The photos are loaded
 * once per selection and refresh key (a failed load counts as no photos and is marked failed, so
 * that nobody takes it for a selection without choices); the lists are
 * recomputed whenever the photos or the names change. Without a selection nothing loads.
 */
export function useConferencia(
  selecaoId: Id | null | undefined,
  deliveredNames: readonly string[],
  refreshKey: unknown = 0,
): ConferenciaState {
  const studio = useStudioApi();
  const hasId = selecaoId !== null && selecaoId !== undefined && selecaoId !== "";
  const key = `${String(selecaoId)}\u0000${String(refreshKey)}`;
  // The photos with the request they answer, so photos of an earlier id never show as the new ones'.
  // Without an id nothing loads, so the loader only ever sees one.
  const { data: loaded } = useLoad(
    (signal) =>
      studio.listSelecaoFotos(selecaoId as Id, { signal }).then(
        (fotos) => ({ key, fotos: Array.isArray(fotos) ? fotos : [], failed: false }),
        () => ({ key, fotos: [] as SelecaoFoto[], failed: true }),
      ),
    [studio, selecaoId, key],
    { enabled: hasId },
  );

  // The names compared by value: callers often build the list anew on each render.
  const namesKey = deliveredNames.join("\u0000");
  return useMemo(() => {
    if (!hasId) return { loading: false, selecionadas: [], enviadas: [], faltantes: [] };
    const current = loaded?.key === key ? loaded.fotos : null;
    if (!current) return { loading: true, selecionadas: [], enviadas: [], faltantes: [] };
    return { loading: false, failed: loaded?.failed === true, ...compareSelecao(current, namesKey ? namesKey.split("\u0000") : []) };
  }, [hasId, loaded, key, namesKey]);
}
