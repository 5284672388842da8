import { useServices } from "../../shell/services";
import type { WrapperProps } from "../views";
import { ScreenSlot, useWindowFixes } from "./common";

// FIXME: with an id, load the category list of the video product and pick that category (a
// spinner, then "Não foi possível carregar a categoria." in a NoticeFrame when it is missing or
// the load fails) once the video product's API client exists.
export default function GtvCategoriaView({ params }: WrapperProps) {
  const { events, windows } = useServices();
  useWindowFixes();
  return (
    <ScreenSlot
      title={params.id === undefined ? "Nova categoria" : "Editar categoria"}
      actions={{
        onSaved: () => {
          events.emitGtvCategoriaSalva();
          void windows.closeCurrentWindow();
        },
        onClose: () => windows.closeCurrentWindow(),
      }}
    />
  );
}
