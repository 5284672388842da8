import { describe, expect, it } from "vitest";
import { memoryStorage } from "../testing/storage";
import { createTheme } from "./theme";

function fakeMedia(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return state.dark;
    },
    addEventListener: (_: string, l: () => void) => void listeners.add(l),
    removeEventListener: (_: string, l: () => void) => void listeners.delete(l),
  } as unknown as MediaQueryList;
  const state = { dark, change(next: boolean) { state.dark = next; listeners.forEach((l) => l()); } };
  return { matchMedia: () => query, state };
}

describe("the theme", () => {
  it.each([
    [null, false, "system", "light"],
    [null, true, "system", "dark"],
    ["system", true, "system", "dark"],
    ["dark", false, "dark", "dark"],
    ["light", true, "light", "light"],
    ["sepia", true, "system", "dark"],
    ["sepia", false, "system", "light"],
  ])("stored %s with a dark system %s reads %s and paints %s", (stored, dark, pref, painted) => {
    const root = document.createElement("html");
    const theme = createTheme({ storage: memoryStorage(stored ? { vamoli_uploader_theme: stored } : {}),
      matchMedia: fakeMedia(dark).matchMedia, root });
    expect(theme.getThemePref()).toBe(pref);
    theme.initTheme();
    expect(root.getAttribute("data-theme")).toBe(painted);
  });

  it("follows the system live only while the preference is system", () => {
    const root = document.createElement("html");
    const storage = memoryStorage();
    const media = fakeMedia(false);
    const theme = createTheme({ storage, matchMedia: media.matchMedia, root });
    const stop = theme.initTheme();
    media.state.change(true);
    expect(root.getAttribute("data-theme")).toBe("dark");
    theme.setThemePref("light");
    expect(storage.getItem("vamoli_uploader_theme")).toBe("light");
    media.state.change(false);
    media.state.change(true);
    expect(root.getAttribute("data-theme")).toBe("light");
    stop();
  });

  it("works without storage and without the media query", () => {
    const root = document.createElement("html");
    const storage = memoryStorage();
    storage.failWrites = true;
    const theme = createTheme({ storage, matchMedia: undefined, root });
    theme.initTheme();
    theme.setThemePref("dark");
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(theme.getThemePref()).toBe("system");
  });
});
