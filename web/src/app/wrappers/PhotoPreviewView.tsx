import { PhotoPreviewWindow, previewFromParams } from "../../galleries";
import type { WrapperProps } from "../../boot/viewParams";

export default function PhotoPreviewView({ params }: WrapperProps) {
  return <PhotoPreviewWindow initial={previewFromParams(params)} />;
}
