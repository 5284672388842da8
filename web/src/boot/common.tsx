// The small pieces of the window roots: the centred spinner, a centred message and the notice of a
// view whose screen is not built yet.

import type { ReactNode } from "react";

export function CenteredSpinner() {
  return (
    <div className="boot-center">
      <div className="boot-spinner" role="progressbar" aria-label="Carregando" />
    </div>
  );
}

export function CenteredMessage({ children }: { children: ReactNode }) {
  return (
    <div className="boot-center" role="status">
      <p>{children}</p>
    </div>
  );
}

/** The screen of a view that a later release builds: its title, centred. */
export function ViewPlaceholder({ title }: { title: string }) {
  return (
    <main className="boot-center view-placeholder">
      <h1>{title}</h1>
      <p>Esta tela estará disponível em breve.</p>
    </main>
  );
}

/** The application's logo, the same art as the page's own boot splash. */
export function SplashLogo() {
  return (
    <div className="boot-logo">
      <svg viewBox="0 0 84 84" xmlns="http://www.w3.org/2000/svg" aria-hidden="true">
        <defs>
          <linearGradient id="splash-logo-bg" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stopColor="#3b82f6" />
            <stop offset="1" stopColor="#1d4ed8" />
          </linearGradient>
        </defs>
        <rect width="84" height="84" rx="20" fill="url(#splash-logo-bg)" />
        <path d="M22 26 L42 60 L62 26" fill="none" stroke="#ffffff" strokeWidth="8" strokeLinecap="round" strokeLinejoin="round" />
        <path d="M42 44 V18 M33 27 L42 18 L51 27" fill="none" stroke="#bfdbfe" strokeWidth="5" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </div>
  );
}
