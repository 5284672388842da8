import { useLoad } from "../../lib/useLoad";
import { useServices } from "../../shell/services";
import { CategoryEditor, CategoryEditorLoading, useVideoClients, type CategoryRecord } from "../../video";
import type { WrapperProps } from "../../boot/viewParams";
import { NoticeFrame, useWindowFixes } from "./common";

export default function GtvCategoriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  const { api } = useVideoClients();
  const id = typeof params.id === "number" ? params.id : undefined;
  useWindowFixes();
  // A new category asks nothing; an edited one is looked up in the list.
  const found = useLoad<CategoryRecord | null>(
    (signal) => api.listVideoCategories(signal).then((list) => list.find((c) => c.id === id) ?? null),
    [api, id],
    { enabled: id !== undefined },
  );

  // The window has no decorations: while it loads it keeps the editor's frame, which moves it and
  // holds its title and "Fechar".
  if (id !== undefined && found.loading) return <CategoryEditorLoading display="window" onClose={() => void windows.closeCurrentWindow()} />;
  if (id !== undefined && !found.data) return <NoticeFrame>Não foi possível carregar a categoria.</NoticeFrame>;
  return (
    <CategoryEditor
      categoria={found.data ?? null}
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
