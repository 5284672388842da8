// A recording stand-in for the native helpers' dependencies: every command with its arguments as
// they would cross the bridge (channels as their handles), every dialog, and the channels' record
// handlers so a test can play progress.

import { Channel, type Bridge, type NativeDeps } from "../platform";

export type FakeNativeDeps = NativeDeps & {
  calls: [string, Record<string, unknown>][];
  dialogs: unknown[];
  /** The record handler of each channel, in the order the channels were made (ids from 1). */
  channels: ((record: unknown) => void)[];
};

export function fakeNativeDeps(options: {
  chosen?: string | string[] | null;
  desktop?: boolean;
  answer?: (command: string, args: Record<string, unknown>) => unknown;
} = {}): FakeNativeDeps {
  const calls: [string, Record<string, unknown>][] = [];
  const dialogs: unknown[] = [];
  const channels: ((record: unknown) => void)[] = [];
  const bridge = {
    addChannel: (onRecord: (record: unknown) => void) => channels.push(onRecord),
    removeChannel: () => {},
  } as unknown as Bridge;
  const chosen = options.chosen ?? null;
  return {
    calls,
    dialogs,
    channels,
    isDesktopApp: options.desktop ?? true,
    invoke: (async (command: string, args: Record<string, unknown>) => {
      calls.push([command, JSON.parse(JSON.stringify(args)) as Record<string, unknown>]);
      return options.answer ? options.answer(command, args) : null;
    }) as NativeDeps["invoke"],
    channel: <T,>(onmessage: (record: T) => void) => new Channel<T>(onmessage, bridge),
    assetUrl: (path) => `asset://localhost${path}`,
    openDialog: async (o) => (dialogs.push(o), chosen),
    saveDialog: async (o) => (dialogs.push(o), Array.isArray(chosen) ? (chosen[0] ?? null) : chosen),
  };
}
