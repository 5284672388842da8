// The navigation a step publishes to the production line's header: its "Voltar" and its primary
// button. A step clears what it published when it unmounts; a finished flow publishes nothing.
import { createContext, useContext, useEffect } from "react";

export type EsteiraNav = {
  back?: () => void;
  backDisabled?: boolean;
  primary?: { label: string; onClick: () => void; disabled?: boolean; title?: string };
};

export const EsteiraNavContext = createContext<(nav: EsteiraNav | null) => void>(() => {});

/** Publishes a step's navigation while the step is mounted. */
export function useEsteiraNav(nav: EsteiraNav | null): void {
  const publish = useContext(EsteiraNavContext);
  useEffect(() => {
    publish(nav);
    return () => publish(null);
  }, [publish, nav]);
}
