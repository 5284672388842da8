// A fake native half for tests: the hosts it hands out speak the real bridge protocol, and behind
// them stands one desktop with its windows (label registry, geometry, close requests), one event
// bus for every window, the process plugin and whatever program commands a test registers. Tests
// build two windows' pages side by side on one desktop and watch what crosses between them.

import type { CallMessage, NativeHost, NativeMessage } from "../platform";

export type FakeWindow = {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  minSize: { width: number; height: number } | null;
  resizable: boolean;
  decorations: boolean;
  maximized: boolean;
  minimized: boolean;
  /** Every window-plugin command this window received, in order ("set_size 460x640", "center"). */
  ops: string[];
  /** Listener ids of this window's page, by event. */
  listeners: Map<string, Set<number>>;
  deliver?: ((message: NativeMessage) => void) | undefined;
};

export type CommandHandler = (args: Record<string, unknown>, caller: string) => unknown;

export type FakeCall = { label: string; cmd: string; args: Record<string, unknown> };

export const CLOSE_REQUESTED = "vamoli://close-requested";

export function createFakeDesktop(options: { config?: Record<string, unknown> } = {}) {
  const config = options.config ?? {};
  const windows = new Map<string, FakeWindow>();
  const commands = new Map<string, CommandHandler>();
  const failing = new Map<string, string>();
  const calls: FakeCall[] = [];
  const process = { exitCode: null as number | null, restarts: 0 };

  const addWindow = (label: string, init: Partial<FakeWindow> = {}): FakeWindow => {
    const win: FakeWindow = {
      label, url: "index.html", title: "Vamoli Uploader", width: 460, height: 640, minSize: null, resizable: false,
      decorations: true, maximized: false, minimized: false, ops: [], listeners: new Map(), ...init,
    };
    windows.set(label, win);
    return win;
  };

  const deliverEvent = (target: FakeWindow, event: string, payload: unknown, source: string) => {
    for (const id of target.listeners.get(event) ?? []) target.deliver?.({ type: "event", listener: id, event, payload, source });
  };

  const closeWindow = (win: FakeWindow) => {
    windows.delete(win.label);
    win.deliver = undefined;
  };

  const num = (v: unknown) => (typeof v === "number" ? v : NaN);

  function windowCommand(caller: FakeWindow, command: string, args: Record<string, unknown>): unknown {
    const label = typeof args.label === "string" ? args.label : caller.label;
    const win = windows.get(label);
    if (!win) throw `window not found: ${label}`;
    const size = `${num(args.width)}x${num(args.height)}`;
    switch (command) {
      case "get_all_windows":
        return [...windows.keys()];
      case "title":
        return win.title;
      case "set_title":
        win.title = String(args.value);
        break;
      case "inner_size":
      case "outer_size":
        return { width: win.width, height: win.height };
      case "scale_factor":
        return 1;
      case "is_resizable":
        return win.resizable;
      case "is_maximized":
        return win.maximized;
      case "is_minimized":
        return win.minimized;
      case "is_decorated":
        return win.decorations;
      case "is_focused":
        return false;
      case "set_resizable":
        win.resizable = args.value === true;
        win.ops.push(`set_resizable ${win.resizable}`);
        return null;
      case "set_size":
        win.width = num(args.width);
        win.height = num(args.height);
        win.ops.push(`set_size ${size}`);
        return null;
      case "set_min_size":
        win.minSize = "value" in args ? null : { width: num(args.width), height: num(args.height) };
        win.ops.push(win.minSize ? `set_min_size ${size}` : "set_min_size null");
        return null;
      case "maximize":
      case "unmaximize":
      case "toggle_maximize":
        win.maximized = command === "maximize" || (command === "toggle_maximize" && !win.maximized);
        break;
      case "minimize":
        win.minimized = true;
        break;
      case "close":
        win.ops.push(command);
        if (win.listeners.get(CLOSE_REQUESTED)?.size) deliverEvent(win, CLOSE_REQUESTED, null, "");
        else closeWindow(win);
        return null;
      case "destroy":
        win.ops.push(command);
        closeWindow(win);
        return null;
      case "center":
      case "set_focus":
      case "start_dragging":
        break;
      default:
        throw `Command plugin:window|${command} not found`;
    }
    win.ops.push(command);
    return null;
  }

  function run(caller: FakeWindow, cmd: string, args: Record<string, unknown>): unknown {
    const failure = failing.get(cmd);
    if (failure !== undefined) throw failure;
    const custom = commands.get(cmd);
    if (custom) return custom(args, caller.label);
    const [plugin, command] = cmd.startsWith("plugin:") ? cmd.slice(7).split("|") : [undefined, cmd];
    switch (plugin) {
      case "event": {
        const event = String(args.event);
        if (command === "listen") {
          const set = caller.listeners.get(event) ?? new Set<number>();
          set.add(num(args.handler));
          caller.listeners.set(event, set);
          return args.handler;
        }
        if (command === "unlisten") {
          caller.listeners.get(event)?.delete(num(args.eventId));
          return null;
        }
        if (command === "emit") {
          for (const win of [...windows.values()]) deliverEvent(win, event, args.payload, caller.label);
          return null;
        }
        if (command === "emit_to") {
          const target = windows.get(String(args.target));
          if (target) deliverEvent(target, event, args.payload, caller.label);
          return null;
        }
        break;
      }
      case "window":
        return windowCommand(caller, command ?? "", args);
      case "webview":
        if (command === "get_all_webviews") return [...windows.keys()];
        if (command === "create_webview_window") {
          const label = String(args.label);
          if (windows.has(label)) throw `a window with label \`${label}\` already exists`;
          const url = String(args.url);
          if (/^[a-z][a-z0-9+.-]*:|^\/\//i.test(url)) throw "invalid window url";
          addWindow(label, {
            url, title: String(args.title), width: num(args.width), height: num(args.height),
            minSize: args.minWidth !== undefined ? { width: num(args.minWidth), height: num(args.minHeight) } : null,
            resizable: args.resizable !== false, decorations: args.decorations !== false,
          });
          return null;
        }
        break;
      case "process":
        if (command === "exit") {
          process.exitCode = num(args.code);
          return null;
        }
        if (command === "restart") {
          process.restarts += 1;
          return null;
        }
        break;
    }
    throw `Command ${cmd} not found`;
  }

  /** The page host of a window (created on first use), as the native half would inject it. */
  function host(label = "main"): NativeHost {
    const win = windows.get(label) ?? addWindow(label);
    let counter = 0;
    let sinks: ((m: NativeMessage) => void)[] = [];
    const early: NativeMessage[] = [];
    win.deliver = (message) => {
      if (!sinks.length) early.push(message);
      for (const sink of [...sinks]) sink(message);
    };
    return Object.freeze({
      label,
      config,
      appOrigin: "vamoli://localhost",
      nextId: () => ++counter,
      post(message: CallMessage) {
        calls.push({ label, cmd: message.cmd, args: message.args });
        // Answers come on a later turn, as from the real native half.
        queueMicrotask(() => {
          const self = windows.get(label) ?? win;
          // The answer reaches the page even when the command closed its window (close, destroy).
          const reply = self.deliver;
          Promise.resolve()
            .then(() => run(self, message.cmd, message.args))
            .then(
              (value) => reply?.({ type: "answer", id: message.id, ok: true, value: value ?? null }),
              (error) => reply?.({ type: "answer", id: message.id, ok: false, error: String(error) }),
            );
        });
      },
      connect(sink: (m: NativeMessage) => void) {
        sinks.push(sink);
        early.splice(0).forEach((m) => sink(m));
        return () => void (sinks = sinks.filter((s) => s !== sink));
      },
    });
  }

  return {
    host,
    windows,
    calls,
    process,
    addWindow,
    /** Registers (or replaces) a program command or a plugin command ("plugin:x|y"). */
    handle: (cmd: string, handler: CommandHandler) => void commands.set(cmd, handler),
    /** Makes a command reject with this message until cleared with undefined. */
    fail(cmd: string, message: string | undefined) {
      if (message === undefined) failing.delete(cmd);
      else failing.set(cmd, message);
    },
    /** Emits as another window would (or the native half, with source ""). */
    emitFrom(source: string, event: string, payload: unknown) {
      for (const win of [...windows.values()]) deliverEvent(win, event, payload, source);
    },
    /** The calls that a window's page made, as "cmd" texts, optionally filtered by a prefix. */
    callsOf: (label: string, prefix = "") =>
      calls.filter((c) => c.label === label && c.cmd.startsWith(prefix)).map((c) => c.cmd),
  };
}

export type FakeDesktop = ReturnType<typeof createFakeDesktop>;

/**
 * Lets every answer the fake has queued arrive, with what the page does on it. Microtasks only, so
 * it works under fake timers too.
 */
export async function settle(turns = 50): Promise<void> {
  for (let i = 0; i < turns; i++) await Promise.resolve();
}
