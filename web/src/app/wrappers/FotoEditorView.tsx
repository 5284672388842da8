import { useEffect } from "react";
import { FotoEditor } from "../../imaging";
import { useServices } from "../../shell/services";
import { CenteredMessage } from "../../boot/common";
import type { WrapperProps } from "../../boot/viewParams";

export const NO_PHOTO = "Foto não informada. Feche e abra novamente.";

export default function FotoEditorView({ params }: WrapperProps) {
  const { windows } = useServices();
  const nome = params.nome as string;
  const url = (params.url as string | undefined) ?? "";
  useEffect(() => {
    void windows.setCurrentWindowTitle(`Edição · ${nome}`);
  }, [windows, nome]);
  if (!url) return <CenteredMessage>{NO_PHOTO}</CenteredMessage>;
  return <FotoEditor url={url} nome={nome} display="window" onClose={() => void windows.closeCurrentWindow()} />;
}
