// The process plugin: end the program, or start it again (after an update).

import type { Core } from "./core";

export interface ProcessOps {
  exit(code: number): Promise<void>;
  relaunch(): Promise<void>;
}

export function createProcess(core: Core): ProcessOps {
  return {
    exit: (code) => core.invokePlugin<void>("process", "exit", { code }),
    relaunch: () => core.invokePlugin<void>("process", "restart"),
  };
}
