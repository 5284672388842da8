// PLACEHOLDER until the drop zones land: the props screens pass, and a plain frame in their place.
import type { UploadItemInput, UploadTarget } from "./context";

export type UploadDropzoneProps = {
  target: UploadTarget;
  /** Lower-cased names already in the target; matching files are not queued. */
  existingNames?: ReadonlySet<string>;
  onDuplicates?: (duplicates: UploadItemInput[], offered: number) => void;
  onLowRes?: () => void;
  hint?: string;
  extensions?: readonly string[];
  formatsHint?: string;
  allowOriginalSemProcessamento?: boolean;
};

export function UploadDropzone({ hint }: UploadDropzoneProps) {
  return (
    <div className="upload-dropzone">
      <strong>Arraste fotos ou pastas para enviar</strong>
      <span>{hint ?? "As fotos são enviadas ao armazenamento automaticamente e acompanhe no topo."}</span>
    </div>
  );
}
