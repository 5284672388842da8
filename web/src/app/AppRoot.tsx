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

export default function AppRoot() {
  const { session, loading, signOut } = useAuth();
  const { windows, windowLabel, storage } = useServices();
  const [splashDone, setSplashDone] = useState(false);
  const signedIn = session !== null;

  // Appointments left in storage by detail windows that never read them hold clients' contacts.
  useEffect(() => sweepAgendaHandOffs(storage.local), [storage]);

  // The mode follows signing in and out, not the session object: the current-user refresh that
  // arrives after start replaces the object, and must not resize and re-centre the window again.
  useEffect(() => {
    if (!loading) void windows.setWindowMode(signedIn ? "app" : "login");
  }, [loading, signedIn, windows]);

  // Another window signed out. This window's own broadcast comes back to it too: a sign-out that
  // announces itself must not answer its own echo, or the two would call each other forever.
  useAppEvent("uploader:signout", (_, source) => {
    if (source !== windowLabel) void signOut();
  });

  return (
    <>
      {!loading && (signedIn ? <AppShell /> : <LoginScreen />)}
      {!splashDone && <SplashScreen ready={!loading} onDone={() => setSplashDone(true)} />}
    </>
  );
}
