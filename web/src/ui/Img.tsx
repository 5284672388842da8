import { useState, type ImgHTMLAttributes, type ReactNode } from "react";
import { Icon } from "./Icon";

export type ImgProps = Omit<ImgHTMLAttributes<HTMLImageElement>, "src"> & {
  src?: string | null;
  fallback?: ReactNode;
};

/** An image that shows a fallback while it has no source or after its source failed to load. */
export function Img({ src, alt, className, fallback, onError, ...rest }: ImgProps) {
  // Remembering which source failed (rather than a flag) makes a new source get its own try.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  if (!src || failedSrc === src) {
    return (
      <span className={className ? `img-fallback ${className}` : "img-fallback"} role="img" aria-label={alt}>
        {fallback ?? <Icon name="Image" size={22} />}
      </span>
    );
  }
  return (
    <img
      {...rest}
      src={src}
      alt={alt}
      className={className}
      onError={(event) => {
        // Without its query: a presigned photo address carries its signature there.
        console.warn("[Img] Falha ao carregar imagem:", src.replace(/[?#].*$/s, ""));
        setFailedSrc(src);
        onError?.(event);
      }}
    />
  );
}
