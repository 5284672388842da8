// Renders a piece of the page inside a window's services, over the fake desktop: the way a screen
// test sees the application (fakes only at the process boundary).

import { render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";
import { createServices, type ServicesEnv } from "../boot/services";
import type { HttpFetch } from "../shell/http";
import { ServicesProvider, type Services } from "../shell/services";
import { createFakeDesktop, type FakeDesktop } from "./fakeHost";
import { memoryStorage } from "./storage";

export type RenderScreenOptions = {
  desktop?: FakeDesktop;
  /** The window's label; undefined renders as in a plain browser (no host). */
  label?: string | undefined;
  env?: ServicesEnv;
};

export type RenderedScreen = RenderResult & { services: Services; desktop: FakeDesktop };

// The remote hosts of a screen test that brings no fake API: requests wait for an answer that
// never comes, as from a server that does not answer, until their signal aborts. (Failing them at
// once would move the window through every API tier while the test looks at it.)
const unanswered: HttpFetch = (_url, request) =>
  new Promise((_, reject) => {
    const aborted = () => reject(new DOMException("The operation was aborted.", "AbortError"));
    if (request.signal.aborted) aborted();
    else request.signal.addEventListener("abort", aborted, { once: true });
  });

/** Services of one window over a fake desktop (a shared one for several windows). */
export function windowServices(desktop: FakeDesktop, label: string | undefined, env: ServicesEnv = {}): Services {
  return createServices(label === undefined ? undefined : desktop.host(label), {
    local: memoryStorage(),
    session: memoryStorage(),
    root: document.createElement("html"),
    httpFetch: unanswered,
    ...env,
  });
}

export function renderScreen(ui: ReactElement, options: RenderScreenOptions = {}): RenderedScreen {
  const desktop = options.desktop ?? createFakeDesktop();
  const label = "label" in options ? options.label : "main";
  const services = windowServices(desktop, label, options.env);
  const result = render(<ServicesProvider services={services}>{ui}</ServicesProvider>);
  return { ...result, services, desktop };
}
