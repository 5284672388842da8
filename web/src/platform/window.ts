// The operations of the current window that the native half answers.

import { nativeHost } from "./bridge";
import { invoke } from "./core";

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface CurrentWindow {
  readonly label: string;
  title(): Promise<string>;
  setTitle(title: string): Promise<void>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  scaleFactor(): Promise<number>;
  isResizable(): Promise<boolean>;
  center(): Promise<void>;
  minimize(): Promise<void>;
  setFocus(): Promise<void>;
  close(): Promise<void>;
}

export function getCurrentWindow(): CurrentWindow {
  const label = nativeHost()?.label ?? "";
  const call = <T>(command: string, args: Record<string, unknown> = {}) => invoke<T>(`plugin:window|${command}`, args);
  return {
    label,
    title: () => call<string>("title"),
    setTitle: (value) => call<void>("set_title", { value }),
    innerSize: () => call<PhysicalSize>("inner_size"),
    outerSize: () => call<PhysicalSize>("outer_size"),
    scaleFactor: () => call<number>("scale_factor"),
    isResizable: () => call<boolean>("is_resizable"),
    center: () => call<void>("center"),
    minimize: () => call<void>("minimize"),
    setFocus: () => call<void>("set_focus"),
    close: () => call<void>("close"),
  };
}
