// The main window's splash over the first screen: it stays at least 1,000 ms from its mount and
// until the session store is ready, then fades for 440 ms and reports that it is done.

import { useEffect, useRef, useState } from "react";
import { SplashLogo } from "./common";

export const SPLASH_MIN_MS = 1_000;
export const SPLASH_LEAVE_MS = 440;

export function SplashScreen({ ready, onDone }: { ready: boolean; onDone: () => void }) {
  const [mountedAt] = useState(() => Date.now());
  const [leaving, setLeaving] = useState(false);
  const done = useRef(onDone);
  useEffect(() => {
    done.current = onDone;
  });

  useEffect(() => {
    if (!ready) return;
    let leave: ReturnType<typeof setTimeout> | undefined;
    const wait = Math.max(0, SPLASH_MIN_MS - (Date.now() - mountedAt));
    const start = setTimeout(() => {
      setLeaving(true);
      leave = setTimeout(() => done.current(), SPLASH_LEAVE_MS);
    }, wait);
    return () => {
      clearTimeout(start);
      if (leave !== undefined) clearTimeout(leave);
    };
  }, [ready, mountedAt]);

  return (
    // The window has no system title bar: the whole splash moves it.
    <div className={leaving ? "splash leaving" : "splash"} data-drag-region="" aria-busy="true">
      <SplashLogo />
      <div className="boot-spinner" role="progressbar" aria-label="Carregando" />
    </div>
  );
}
