// What the view wrappers share: the screen slot (the screen of the view, or its placeholder until
// that screen is built), the one-shot window fixes of the video windows and the notice frame.

import { useEffect, useRef, type ReactNode } from "react";
import type { AppEventOps } from "../../shell/events";
import { useServices } from "../../shell/services";
import { CenteredMessage, ViewPlaceholder } from "../../boot/common";

/**
 * The place of a wrapped screen, shown in display mode "window". `actions` are the callbacks the
 * wrapper hands the screen (save, change, close); the placeholder shows only the view's title.
 */
export function ScreenSlot({ title }: { title: string; actions?: Record<string, (...args: never[]) => unknown> }) {
  return <ViewPlaceholder title={title} />;
}

/** Calls install_window_fixes once per window (React's strict mode mounts twice); failures ignored. */
export function useWindowFixes(): void {
  const { platform } = useServices();
  const done = useRef(false);
  useEffect(() => {
    if (done.current || !platform.isDesktopApp) return;
    done.current = true;
    platform.invoke("install_window_fixes", {}).catch(() => {});
  }, [platform]);
}

/** A message inside a frame whose top strip moves the undecorated window and holds "Fechar". */
export function NoticeFrame({ children }: { children: ReactNode }) {
  const { windows } = useServices();
  return (
    <div className="notice-frame">
      <div className="notice-frame-bar" data-drag-region="">
        <button type="button" className="btn" onClick={() => void windows.closeCurrentWindow()}>
          Fechar
        </button>
      </div>
      <CenteredMessage>{children}</CenteredMessage>
    </div>
  );
}

/**
 * A view whose screen reports one result (a new record's id, a saved configuration): the wrapper
 * broadcasts it with the view's event and closes the window.
 */
export function resultView<A extends unknown[]>(title: string, emitter: (events: AppEventOps) => (...result: A) => void) {
  return function ResultView() {
    const { events, windows } = useServices();
    const emit = emitter(events);
    return (
      <ScreenSlot
        title={title}
        actions={{
          onDone: (...result: A) => {
            emit(...result);
            void windows.closeCurrentWindow();
          },
          onClose: () => windows.closeCurrentWindow(),
        }}
      />
    );
  };
}
