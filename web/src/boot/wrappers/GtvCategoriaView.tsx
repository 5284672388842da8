import { useEffect, useState } from "react";
import { useServices } from "../../shell/services";
import { CategoryEditor, useVideoClients, type CategoryRecord } from "../../video";
import { CenteredSpinner } from "../common";
import type { WrapperProps } from "../views";
import { NoticeFrame, useWindowFixes } from "./common";

type Loaded = { state: "loading" } | { state: "ready"; categoria: CategoryRecord | null } | { state: "missing" };

export default function GtvCategoriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const { api } = useVideoClients();
  const id = typeof params.id === "number" ? params.id : undefined;
  const [loaded, setLoaded] = useState<Loaded>(id === undefined ? { state: "ready", categoria: null } : { state: "loading" });
  useWindowFixes();

  useEffect(() => {
    if (id === undefined) return;
    let live = true;
    api.listVideoCategories().then(
      (list) => {
        const categoria = list.find((c) => c.id === id);
        if (live) setLoaded(categoria ? { state: "ready", categoria } : { state: "missing" });
      },
      () => live && setLoaded({ state: "missing" }),
    );
    return () => {
      live = false;
    };
  }, [api, id]);

  if (loaded.state === "loading") return <CenteredSpinner />;
  if (loaded.state === "missing") return <NoticeFrame>Não foi possível carregar a categoria.</NoticeFrame>;
  return (
    <CategoryEditor
      categoria={loaded.categoria}
      proximaOrdem={typeof params.proximaOrdem === "number" ? params.proximaOrdem : 0}
      display="window"
      onSaved={() => {
        events.emitGtvCategoriaSalva();
        void windows.closeCurrentWindow();
      }}
      onClose={() => void windows.closeCurrentWindow()}
    />
  );
}
