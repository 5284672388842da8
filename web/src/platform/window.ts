// Window operations of the framework's window plugin, on the calling window or on a window named
// by its label. Sizes given to the native half are logical pixels; innerSize and outerSize answer
// physical pixels.

import type { Core } from "./core";
import type { EventBus, UnlistenFn } from "./events";

export interface PhysicalSize {
  width: number;
  height: number;
}
export type LogicalSize = PhysicalSize;

/** Handed to a close-request handler; preventDefault keeps the window open. */
export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

export const CLOSE_REQUESTED_EVENT = "vamoli://close-requested";

export interface WindowHandle {
  readonly label: string;
  title(): Promise<string>;
  setTitle(title: string): Promise<void>;
  innerSize(): Promise<PhysicalSize>;
  outerSize(): Promise<PhysicalSize>;
  scaleFactor(): Promise<number>;
  isResizable(): Promise<boolean>;
  setResizable(value: boolean): Promise<void>;
  setSize(size: LogicalSize): Promise<void>;
  /** null clears the minimum. */
  setMinSize(size: LogicalSize | null): Promise<void>;
  center(): Promise<void>;
  minimize(): Promise<void>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isDecorated(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  setFocus(): Promise<void>;
  /** Asks to close: a page that listens for close requests decides (see onCloseRequested). */
  close(): Promise<void>;
  /** Closes unconditionally. */
  destroy(): Promise<void>;
  startDragging(): Promise<void>;
  /**
   * While registered, the system's close and close() come here instead of closing. The window is
   * destroyed after the handler unless the handler called preventDefault (an async handler is
   * awaited first). The request reaches only the window's own page.
   */
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn>;
}

export interface Windows {
  getCurrentWindow(): WindowHandle;
  /** The window with this label, or null when none is open. */
  getWindowByLabel(label: string): Promise<WindowHandle | null>;
  /** The labels of the open windows. */
  getAllWindows(): Promise<string[]>;
}

export function createWindows(core: Core, events: EventBus): Windows {
  const handle = (label: string | undefined): WindowHandle => {
    const call = <T,>(command: string, args: Record<string, unknown> = {}) =>
      core.invokePlugin<T>("window", command, label === undefined ? args : { ...args, label });
    const self: WindowHandle = {
      label: label ?? core.label,
      title: () => call<string>("title"),
      setTitle: (value) => call<void>("set_title", { value }),
      innerSize: () => call<PhysicalSize>("inner_size"),
      outerSize: () => call<PhysicalSize>("outer_size"),
      scaleFactor: () => call<number>("scale_factor"),
      isResizable: () => call<boolean>("is_resizable"),
      setResizable: (value) => call<void>("set_resizable", { value }),
      setSize: ({ width, height }) => call<void>("set_size", { width, height }),
      setMinSize: (size) => call<void>("set_min_size", size ? { width: size.width, height: size.height } : { value: null }),
      center: () => call<void>("center"),
      minimize: () => call<void>("minimize"),
      maximize: () => call<void>("maximize"),
      unmaximize: () => call<void>("unmaximize"),
      toggleMaximize: () => call<void>("toggle_maximize"),
      isMaximized: () => call<boolean>("is_maximized"),
      isMinimized: () => call<boolean>("is_minimized"),
      isDecorated: () => call<boolean>("is_decorated"),
      isFocused: () => call<boolean>("is_focused"),
      setFocus: () => call<void>("set_focus"),
      close: () => call<void>("close"),
      destroy: () => call<void>("destroy"),
      startDragging: () => call<void>("start_dragging"),
      onCloseRequested: (handler) =>
        events.listen(CLOSE_REQUESTED_EVENT, async () => {
          let prevented = false;
          const event: CloseRequestedEvent = {
            preventDefault: () => void (prevented = true),
            get defaultPrevented() {
              return prevented;
            },
          };
          await handler(event);
          if (!prevented) await self.destroy();
        }),
    };
    return self;
  };

  const getAllWindows = () => core.invokePlugin<string[]>("window", "get_all_windows");
  return {
    getCurrentWindow: () => handle(undefined),
    async getWindowByLabel(label) {
      return (await getAllWindows()).includes(label) ? handle(label) : null;
    },
    getAllWindows,
  };
}
