// The page's one way of loading data for a screen: the previous request is aborted when the inputs
// change (or the screen goes away), an answer that arrives after a newer request started is
// ignored, and a failure keeps the data already shown next to its error.

import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";

export type Loaded<T> = {
  /** The last data that loaded, kept through later failures. */
  data: T | undefined;
  /** The last failure, cleared by the next success. Aborts are never reported. */
  error: unknown;
  loading: boolean;
  /** Loads again with the same inputs. */
  reload: () => void;
  /** Replaces the shown data (after a local change) without loading. */
  setData: (update: T | ((current: T | undefined) => T | undefined)) => void;
};

export type LoadOptions = {
  /** False skips loading (missing inputs); the data shown stays. */
  enabled?: boolean;
};

export function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === "AbortError";
}

export function useLoad<T>(load: (signal: AbortSignal) => Promise<T>, deps: DependencyList, options: LoadOptions = {}): Loaded<T> {
  const enabled = options.enabled ?? true;
  const [data, setDataState] = useState<T | undefined>(undefined);
  const [error, setError] = useState<unknown>(null);
  const [loading, setLoading] = useState(enabled);
  const [round, setRound] = useState(0);
  // The loader of the latest render: callers pass a fresh closure on every render.
  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    if (!enabled) {
      setLoading(false);
      return undefined;
    }
    const controller = new AbortController();
    setLoading(true);
    loadRef.current(controller.signal).then(
      (value) => {
        if (controller.signal.aborted) return;
        setDataState(() => value);
        setError(null);
        setLoading(false);
      },
      (failure: unknown) => {
        if (controller.signal.aborted || isAbort(failure)) return;
        setError(failure);
        setLoading(false);
      },
    );
    return () => controller.abort();
    // The caller's inputs decide when to load again, as with useEffect's own list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, round, ...deps]);

  const reload = useCallback(() => setRound((n) => n + 1), []);
  const setData = useCallback((update: T | ((current: T | undefined) => T | undefined)) => {
    setDataState((current) => (typeof update === "function" ? (update as (c: T | undefined) => T | undefined)(current) : update));
  }, []);
  return { data, error, loading, reload, setData };
}

/**
 * Runs `onFailure` once for each new failure of a load: a toast must not repeat when the screen
 * renders again with the same error, nor when strict mode runs the effects twice.
 */
export function useOnFailure(error: unknown, onFailure: (error: unknown) => void): void {
  const latest = useRef(onFailure);
  latest.current = onFailure;
  const reported = useRef<unknown>(null);
  useEffect(() => {
    if (error === null || error === undefined) {
      reported.current = null;
      return;
    }
    if (error === reported.current) return;
    reported.current = error;
    latest.current(error);
  }, [error]);
}
