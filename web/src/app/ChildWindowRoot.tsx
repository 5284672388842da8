// The root of a child window: its providers, its gate and the view's wrapper, chosen by the `view`
// query parameter from the table of views.

import { lazy, Suspense, useMemo, type ComponentType } from "react";
import { AuthProvider } from "../shell/auth";
import { ToastProvider } from "../ui";
import { NativeDropWatch } from "../uploads";
import { CenteredMessage, CenteredSpinner } from "../boot/common";
import { LoadingGate, SessionGate } from "../boot/gates";
import { isViewKey, readViewParams, VIEWS, type ViewKey, type WrapperProps } from "../boot/viewParams";
import { VIEW_WRAPPERS } from "./views";

export const UNKNOWN_VIEW = "Tela desconhecida.";

// One lazy component per view for the page's lifetime (a window shows one view).
const lazyWrappers = new Map<string, ComponentType<WrapperProps>>();
function wrapperOf(view: ViewKey): ComponentType<WrapperProps> {
  let component = lazyWrappers.get(view);
  if (!component) {
    component = lazy(VIEW_WRAPPERS[view]);
    lazyWrappers.set(view, component);
  }
  return component;
}

function ViewRouter({ view, query }: { view: string; query: URLSearchParams }) {
  const params = useMemo(() => (isViewKey(view) ? readViewParams(view, query) : null), [view, query]);
  if (!isViewKey(view) || !params) return <CenteredMessage>{UNKNOWN_VIEW}</CenteredMessage>;
  const Wrapper = wrapperOf(view);
  return (
    <Suspense fallback={<CenteredSpinner />}>
      <Wrapper params={params} />
    </Suspense>
  );
}

export default function ChildWindowRoot({ view, query }: { view: string; query: URLSearchParams }) {
  const gate = isViewKey(view) ? VIEWS[view].gate : "session";
  const router = <ViewRouter view={view} query={query} />;
  return (
    <ToastProvider>
      <NativeDropWatch />
      <AuthProvider>{gate === "loading" ? <LoadingGate>{router}</LoadingGate> : <SessionGate>{router}</SessionGate>}</AuthProvider>
    </ToastProvider>
  );
}
