// The theme preference ("light", "dark" or "system") and the resolved theme on the root element's
// data-theme attribute, which the style sheet's two palettes key on. index.html paints the same
// rule before any module loads; this is the live version.

import type { ThemePref } from "../platform";
import { THEME_KEY } from "../lib/storageKeys";

export type { ThemePref };
export type ResolvedTheme = "light" | "dark";

export const DARK_QUERY = "(prefers-color-scheme: dark)";

export type ThemeDeps = {
  storage: Pick<Storage, "getItem" | "setItem"> | undefined;
  matchMedia: ((query: string) => MediaQueryList) | undefined;
  root: HTMLElement;
};

export type ThemeOps = ReturnType<typeof createTheme>;

export function createTheme({ storage, matchMedia, root }: ThemeDeps) {
  const systemIsDark = () => {
    try {
      return matchMedia?.(DARK_QUERY).matches === true;
    } catch {
      return false;
    }
  };

  const getThemePref = (): ThemePref => {
    let value: string | null = null;
    try {
      value = storage?.getItem(THEME_KEY) ?? null;
    } catch {
      // Storage refused: the system decides.
    }
    return value === "light" || value === "dark" ? value : "system";
  };

  const resolve = (pref: ThemePref): ResolvedTheme => {
    if (pref === "dark") return "dark";
    if (pref === "system") return systemIsDark() ? "dark" : "light";
    return "light";
  };

  const applyTheme = (pref: ThemePref) => root.setAttribute("data-theme", resolve(pref));

  return {
    getThemePref,
    applyTheme,
    setThemePref(pref: ThemePref) {
      try {
        storage?.setItem(THEME_KEY, pref);
      } catch {
        // The window still shows the choice; the next start goes back to the stored one.
      }
      applyTheme(pref);
    },
    /** Applies the stored preference and follows the system while it is "system"; returns the stop. */
    initTheme(): () => void {
      applyTheme(getThemePref());
      let query: MediaQueryList | undefined;
      try {
        query = matchMedia?.(DARK_QUERY);
      } catch {
        query = undefined;
      }
      const onChange = () => {
        if (getThemePref() === "system") applyTheme("system");
      };
      query?.addEventListener("change", onChange);
      return () => query?.removeEventListener("change", onChange);
    },
  };
}
