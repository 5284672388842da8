// PLACEHOLDER until the main frame lands: toasts go to the console, the shell is an empty notice.
// Its owner replaces this file and keeps these exports.
import { createElement, Fragment, type ReactNode } from "react";

export function ToastProvider(props: { children: ReactNode }) {
  return createElement(Fragment, null, props.children);
}

export function useToast(): { notify(message: string, kind?: "success" | "error" | "info"): void } {
  return { notify: (message) => console.info(message) };
}

export function AppShell() {
  return createElement("main", { className: "boot-center view-placeholder" }, createElement("p", null, "Vamoli Uploader"));
}
