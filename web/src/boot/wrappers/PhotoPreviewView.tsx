import { PhotoPreviewWindow, previewFromParams } from "../../galleries";
import type { WrapperProps } from "../views";

export default function PhotoPreviewView({ params }: WrapperProps) {
  return <PhotoPreviewWindow initial={previewFromParams(params)} />;
}
