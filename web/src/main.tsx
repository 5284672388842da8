// The entry module: theme, page-wide rules, then the window's root, picked by the `view` query
// parameter (a child window) or its absence (the main window).

import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { installDragRegions } from "./platform";
import { CenteredSpinner } from "./boot/common";
import { createPageServices } from "./boot/services";
import { ServicesProvider } from "./shell/services";
import { ToastProvider } from "./ui";
import { UpdaterProvider } from "./shell/updater";
import { AuthProvider } from "./shell/auth";
import { NativeDropWatch, UploadProvider } from "./uploads";
import { installContextMenuRule } from "./boot/contextMenu";
import "./styles/index.css";

const ChildWindowRoot = lazy(() => import("./app/ChildWindowRoot"));
const AppRoot = lazy(() => import("./app/AppRoot"));

const services = createPageServices();
services.theme.initTheme();
installContextMenuRule(document);
void services.events.onThemeChanged(({ pref }) => services.theme.applyTheme(pref));
installDragRegions(document, () => services.platform.windows.getCurrentWindow().startDragging());

const query = new URLSearchParams(window.location.search);
const view = query.get("view");
const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("index.html has no #root");

createRoot(rootElement).render(
  <StrictMode>
    <ServicesProvider services={services}>
      {view !== null ? (
        <Suspense fallback={<CenteredSpinner />}>
          <ChildWindowRoot view={view} query={query} />
        </Suspense>
      ) : (
        <ToastProvider>
          <NativeDropWatch />
          <UpdaterProvider>
            <AuthProvider>
              <UploadProvider>
                <Suspense fallback={<CenteredSpinner />}>
                  <AppRoot />
                </Suspense>
              </UploadProvider>
            </AuthProvider>
          </UpdaterProvider>
        </ToastProvider>
      )}
    </ServicesProvider>
  </StrictMode>,
);
