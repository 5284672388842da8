// The main window's root: the window follows the session (login size while signed out, the
// application's size once signed in), a sign-out in another window signs this one out, and the
// splash covers the first screen until it is done.

import { useEffect, useState } from "react";
import { AppShell } from "./frame";
import { LoginScreen, useAuth } from "../shell/auth";
import { useAppEvent } from "../shell/events";
import { useServices } from "../shell/services";
import { sweepAgendaHandOffs } from "../studio";
import { SplashScreen } from "../boot/SplashScreen";

// How long the frame waits for the window to grow; a window that stays as it is (a small screen)
// gets its frame all the same.
const GROW_WAIT_MS = 1000;

/** Resolves once the page has drawn what it shows now. */
function painted(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** Resolves at the window's next resize, or after waitMs. */
function windowResized(waitMs: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      window.removeEventListener("resize", done);
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(done, waitMs);
    window.addEventListener("resize", done);
  });
}

export default function AppRoot() {
  const { session, loading, signOut } = useAuth();
  const { windows, windowLabel, storage } = useServices();
  const [splashDone, setSplashDone] = useState(false);
  const signedIn = session !== null;

  // Appointments left in storage by detail windows that never read them hold clients' contacts.
  useEffect(() => sweepAgendaHandOffs(storage.local), [storage]);

  // The mode follows signing in and out, not the session object: the current-user refresh that
  // arrives after start replaces the object, and must not resize and re-centre the window again.
  // Signing in, the page first shows its bare background, then the window grows, and only then is
  // the frame laid out: WebKit draws the grown window only once the page's work is done, and until
  // then the window would show the login card in a corner of an empty field.
  const [grown, setGrown] = useState(!windows.isDesktopApp);
  useEffect(() => {
    if (loading) return;
    if (!signedIn) {
      setGrown(!windows.isDesktopApp);
      void windows.setWindowMode("login");
      return;
    }
    let live = true;
    void (async () => {
      await painted();
      const resized = windowResized(GROW_WAIT_MS);
      await windows.setWindowMode("app");
      await resized;
      if (live) setGrown(true);
    })();
    return () => {
      live = false;
    };
  }, [loading, signedIn, windows]);

  // Another window signed out. This window's own broadcast comes back to it too: a sign-out that
  // announces itself must not answer its own echo, or the two would call each other forever.
  useAppEvent("uploader:signout", (_, source) => {
    if (source !== windowLabel) void signOut();
  });

  return (
    <>
      {!loading && (signedIn ? grown && <AppShell /> : <LoginScreen />)}
      {!splashDone && <SplashScreen ready={!loading} onDone={() => setSplashDone(true)} />}
    </>
  );
}
