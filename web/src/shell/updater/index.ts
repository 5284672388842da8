// PLACEHOLDER until the update prompt lands. Its owner replaces this file and keeps these exports.
import { createElement, Fragment, type ReactNode } from "react";

export function UpdaterProvider(props: { children: ReactNode }) {
  return createElement(Fragment, null, props.children);
}

export function useUpdater(): unknown {
  return null;
}
