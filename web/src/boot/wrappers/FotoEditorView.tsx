import { useEffect } from "react";
import { useServices } from "../../shell/services";
import { CenteredMessage } from "../common";
import type { WrapperProps } from "../views";
import { ScreenSlot } from "./common";

export const NO_PHOTO = "Foto não informada. Feche e abra novamente.";

export default function FotoEditorView({ params }: WrapperProps) {
  const { windows } = useServices();
  const nome = params.nome as string;
  useEffect(() => {
    void windows.setCurrentWindowTitle(`Edição · ${nome}`);
  }, [windows, nome]);
  if (params.url === undefined) return <CenteredMessage>{NO_PHOTO}</CenteredMessage>;
  return <ScreenSlot title={`Edição · ${nome}`} actions={{ onClose: () => windows.closeCurrentWindow() }} />;
}
