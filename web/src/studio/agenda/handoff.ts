// The appointment handed to its detail window travels through local storage under
// "agenda-detalhe-{id}" and holds a client's name, phone and e-mail. The detail window removes its
// key once read; a window that never opened (or crashed first) leaves one behind, so the main
// window sweeps them when the application starts.

const PREFIX = "agenda-detalhe-";

export function sweepAgendaHandOffs(storage: Storage | undefined): void {
  if (!storage) return;
  try {
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key?.startsWith(PREFIX)) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  } catch {
    // Storage refused: the keys wait for the next start.
  }
}
