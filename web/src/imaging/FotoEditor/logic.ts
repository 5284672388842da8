// The photo editor's pure rules: zoom and pan, what moving an automatic slider does, the
// collapsed panels and the load progress. No React, no bridge.

import {
  DEFAULT_ADJUSTMENTS,
  normalizeAdjustments,
  type Adjustments,
  type SliderKey,
} from "../engine";
import { SUAS_TREE, type PresetTree } from "../presets/builtin";

export type Point = { x: number; y: number };
export type Size = { width: number; height: number };

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 8;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The pan limited to ± stage × (zoom − 1) / 2 on each axis; 0 at zoom 1. */
export function clampPan(pan: Point, zoom: number, stage: Size): Point {
  if (zoom <= 1) return { x: 0, y: 0 };
  const mx = (stage.width * (zoom - 1)) / 2;
  const my = (stage.height * (zoom - 1)) / 2;
  return { x: clamp(pan.x, -mx, mx) + 0, y: clamp(pan.y, -my, my) + 0 };
}

/**
 * Zoom to z keeping the point at offset (dx, dy) from the stage centre where it is.
 */
export function zoomAround(
  view: { zoom: number; pan: Point },
  target: number,
  offset: Point,
  stage: Size,
): { zoom: number; pan: Point } {
  const z = clamp(target, MIN_ZOOM, MAX_ZOOM);
  const z0 = view.zoom;
  const pan = {
    x: offset.x - ((offset.x - view.pan.x) * z) / z0,
    y: offset.y - ((offset.y - view.pan.y) * z) / z0,
  };
  return { zoom: z, pan: clampPan(pan, z, stage) };
}

export const wheelZoom = (zoom: number, deltaY: number) => zoom * Math.exp(-0.0015 * deltaY);

/**
 * Moving a slider that shows an automatic value turns that automatic off: the levels sliders
 * carry their 0..255 level over into the manual scale, the colour sliders keep the value.
 */
export function moveSlider(adj: Adjustments, key: SliderKey, value: number, showsAuto: boolean): Adjustments {
  if (!showsAuto) return { ...adj, [key]: value };
  if (key === "blacks") return { ...adj, autoLevels: false, blacks: clamp(Math.round((-value / 255) * 180), -100, 100) + 0 };
  if (key === "whites") return { ...adj, autoLevels: false, whites: clamp(Math.round(((255 - value) / 255) * 180), -100, 100) + 0 };
  if (key === "temperature" || key === "tint") return { ...adj, autoColor: false, [key]: value };
  return { ...adj, [key]: value };
}

/** A double click sets the slider to 0 and turns off the automatic it showed. */
export function resetSlider(adj: Adjustments, key: SliderKey, showsAuto: boolean): Adjustments {
  const next = { ...adj, [key]: 0 };
  if (showsAuto && (key === "blacks" || key === "whites")) next.autoLevels = false;
  if (showsAuto && (key === "temperature" || key === "tint")) next.autoColor = false;
  return next;
}

export const isEdited = (adj: Adjustments | null | undefined) =>
  !!adj && JSON.stringify(normalizeAdjustments(adj)) !== JSON.stringify(DEFAULT_ADJUSTMENTS);

// Collapsed panels.
export const HIST_KEY = "__hist";
export const CHANGES_KEY = "__changes";
export const presetKey = (path: string) => `pt:${path}`;

function treeKeys(trees: readonly PresetTree[], prefix: string): string[] {
  return trees.flatMap((t) => [presetKey(`${prefix}/${t.title}`), ...treeKeys(t.groups ?? [], `${prefix}/${t.title}`)]);
}

/** Every preset group key: the top groups, the user's two and the built-in tree under "Suas". */
export const PRESET_GROUP_KEYS: readonly string[] = [
  ...["Recomendado", "Premium", "Suas", "Geral", "Suas/Salvas", "Suas/Importadas"].map(presetKey),
  ...treeKeys(SUAS_TREE, "Suas"),
];

/** The stored collapsed keys; without a readable value, the histogram and every preset group. */
export function readCollapsed(stored: string | null): Set<string> {
  if (stored !== null) {
    try {
      const list: unknown = JSON.parse(stored);
      if (Array.isArray(list) && list.every((k) => typeof k === "string")) return new Set(list);
    } catch {
      // Unreadable: the defaults below.
    }
  }
  return new Set([HIST_KEY, ...PRESET_GROUP_KEYS]);
}

/** Percent of a download record: null (indeterminate) when no length was announced. */
export const downloadPercent = (downloaded: number, total: number): number | null =>
  total > 0 ? Math.min(100, Math.round((downloaded / total) * 100)) : null;

export const mbps = (bytesPerSecond: number) => (bytesPerSecond * 8) / 1_000_000;

/** A size whose long side is at most `limit` (never enlarged), each side at least 1. */
export function fitWithin(size: Size, limit: number): Size {
  const longer = Math.max(size.width, size.height);
  if (longer <= limit) return { ...size };
  const scale = limit / longer;
  return { width: Math.max(1, Math.round(size.width * scale)), height: Math.max(1, Math.round(size.height * scale)) };
}

/** The largest box of the image's proportions inside the stage. */
export function fitBox(image: Size, stage: Size): Size {
  if (!image.width || !image.height || !stage.width || !stage.height) return { width: 0, height: 0 };
  const scale = Math.min(stage.width / image.width, stage.height / image.height);
  return { width: image.width * scale, height: image.height * scale };
}

/** The text of the preset-saved toast. */
export const presetSavedText = (name: string, tenant: boolean) =>
  `Predefinição "${name}" salva ${tenant ? "para toda a empresa" : "no seu perfil"}.`;

export const importedText = (n: number) => `${n} preset${n === 1 ? "" : "s"} do Lightroom importado${n === 1 ? "" : "s"}.`;
