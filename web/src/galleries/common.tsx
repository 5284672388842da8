// Pieces the gallery screens share: the searchable list's open state, the frame of a form shown as
// an overlay or filling its own window, and deleting photos one after another.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { Modal } from "../ui";
import type { GalleryClient } from "./hooks";
import type { Foto } from "./types";

export type Display = "overlay" | "window";

/** Whether a drop-down list is open; a mouse press outside the element closes it. */
export function useDropdown<T extends HTMLElement>() {
  const [open, setOpen] = useState(false);
  const ref = useRef<T>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [open]);
  return { open, setOpen, ref };
}

type FormFrameProps = { display: Display; title: string; className?: string; onClose?: (() => void) | undefined; foot: ReactNode; children: ReactNode };

/** A form over the main window, or filling a window whose wrapper gives it the title bar. */
export function FormFrame({ display, title, className = "gal-wide-modal", onClose, foot, children }: FormFrameProps) {
  if (display === "window") {
    return (
      <div className="gal-window">
        <div className="gal-window__body">{children}</div>
        <div className="gal-window__foot">{foot}</div>
      </div>
    );
  }
  return (
    <Modal className={className} title={title} {...(onClose ? { onClose } : {})} foot={foot}>
      {children}
    </Modal>
  );
}

/**
 * Deletes the photos one after another by their provider (the gallery's as fallback), counting
 * what went and what failed; a failure is counted, never retried.
 */
export async function deleteEach(api: Pick<GalleryClient, "deletePhotoByProvider">, fotos: readonly Foto[], fallback: string,
  onStep?: (done: number) => void) {
  let ok = 0;
  let failed = 0;
  for (const f of fotos) {
    try {
      await api.deletePhotoByProvider(f, fallback);
      ok++;
    } catch {
      failed++;
    }
    onStep?.(ok + failed);
  }
  return { ok, failed };
}
