// A small picture of an image of the layout, drawn through the renderer's image loader: uploaded
// arts and images live on the storage host, which the page reads only through the native preview
// cache (a plain <img> of that address may not load in the application).

import { useEffect, useRef } from "react";
import { pageImageCache } from "./imageCache";

type Props = { source: string; label: string; className: string; width: number; height: number };

export function LoadedThumb({ source, label, className, width, height }: Props) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  useEffect(() => {
    let live = true;
    pageImageCache()
      .load(source)
      .then(({ image, width: iw, height: ih }) => {
        const el = canvas.current;
        const ctx = live && el ? el.getContext("2d") : null;
        if (!el || !ctx || !(iw > 0 && ih > 0)) return;
        const scale = Math.min(el.width / iw, el.height / ih);
        ctx.clearRect(0, 0, el.width, el.height);
        ctx.drawImage(image, (el.width - iw * scale) / 2, (el.height - ih * scale) / 2, iw * scale, ih * scale);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [source]);
  return <canvas ref={canvas} className={className} width={width} height={height} role="img" aria-label={label} />;
}
