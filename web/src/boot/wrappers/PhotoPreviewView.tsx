import type { WrapperProps } from "../views";
import { ScreenSlot } from "./common";

export default function PhotoPreviewView({ params }: WrapperProps) {
  return <ScreenSlot title={typeof params.nome === "string" ? params.nome : "Foto"} />;
}
