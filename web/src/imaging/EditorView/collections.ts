// The editor section's state: collections of local photos (loose files and folders), the edits of
// each photo, the view and the layout, with the rules for adding, switching and removing. Pure.

import { normalizeAdjustments, type Adjustments, type AdjustmentsInput } from "../engine";
import { isEdited } from "../FotoEditor/logic";
import { folderName, type LocalPhoto } from "../localImages";

export const LOOSE_ID = "__avulsas";
export const LOOSE_NAME = "Fotos avulsas";

export type Collection = { id: string; name: string };
export type EditorPhoto = LocalPhoto & { collectionId: string };

export type EditorState = {
  collections: Collection[];
  photos: EditorPhoto[];
  edits: Record<string, Adjustments>;
  activeCol: string;
  selectedId: string | null;
  sidebarHidden: boolean;
  stripHidden: boolean;
};

export const EMPTY_STATE: EditorState = {
  collections: [],
  photos: [],
  edits: {},
  activeCol: "all",
  selectedId: null,
  sidebarHidden: false,
  stripHidden: false,
};

export type EditorAction =
  | { type: "add"; collection: Collection; photos: readonly LocalPhoto[] }
  | { type: "switch"; id: string }
  | { type: "select"; id: string }
  | { type: "remove"; ids: readonly string[] }
  | { type: "removeCollection"; id: string }
  | { type: "edit"; id: string; adj: Adjustments }
  | { type: "sidebar"; hidden: boolean }
  | { type: "strip"; hidden: boolean };

export const looseCollection = (): Collection => ({ id: LOOSE_ID, name: LOOSE_NAME });
export const folderCollection = (path: string): Collection => ({ id: path, name: folderName(path) });

/** The photos of the current view, in list order. */
export const viewPhotos = (s: EditorState) => (s.activeCol === "all" ? s.photos : s.photos.filter((p) => p.collectionId === s.activeCol));

export const isPhotoEdited = (s: EditorState, id: string) => isEdited(s.edits[id]);

/** Drops collections left without photos; the view returns to "all" when its collection went. */
function tidy(s: EditorState): EditorState {
  const used = new Set(s.photos.map((p) => p.collectionId));
  const collections = s.collections.filter((c) => used.has(c.id));
  const activeCol = s.activeCol === "all" || collections.some((c) => c.id === s.activeCol) ? s.activeCol : "all";
  return { ...s, collections, activeCol };
}

function withoutPhotos(s: EditorState, gone: ReadonlySet<string>): EditorState {
  const edits = Object.fromEntries(Object.entries(s.edits).filter(([id]) => !gone.has(id)));
  return { ...s, photos: s.photos.filter((p) => !gone.has(p.id)), edits };
}

export function editorReducer(s: EditorState, action: EditorAction): EditorState {
  switch (action.type) {
    case "add": {
      if (action.photos.length === 0) return s;
      const known = new Set(s.photos.map((p) => p.id));
      const added: EditorPhoto[] = [];
      for (const photo of action.photos) {
        if (known.has(photo.id)) continue;
        known.add(photo.id);
        added.push({ id: photo.id, path: photo.path, name: photo.name, collectionId: action.collection.id });
      }
      const collections = s.collections.some((c) => c.id === action.collection.id) ? s.collections : [...s.collections, action.collection];
      return {
        ...s,
        collections,
        photos: [...s.photos, ...added],
        activeCol: action.collection.id,
        selectedId: s.selectedId ?? action.photos[0]!.id,
      };
    }
    case "switch": {
      const next = { ...s, activeCol: action.id };
      if (action.id === "all") return next;
      const selected = s.photos.find((p) => p.id === s.selectedId);
      if (selected?.collectionId === action.id) return next;
      return { ...next, selectedId: viewPhotos(next)[0]?.id ?? null };
    }
    case "select":
      return { ...s, selectedId: action.id };
    case "remove": {
      const gone = new Set(action.ids);
      if (!s.photos.some((p) => gone.has(p.id))) return s;
      let selectedId = s.selectedId;
      if (selectedId !== null && gone.has(selectedId)) {
        const view = viewPhotos(s);
        const at = view.findIndex((p) => p.id === selectedId);
        const after = view.slice(at + 1).find((p) => !gone.has(p.id));
        const before = view.slice(0, Math.max(0, at)).reverse().find((p) => !gone.has(p.id));
        const first = s.photos.find((p) => !gone.has(p.id));
        selectedId = (after ?? before ?? first)?.id ?? null;
      }
      return tidy({ ...withoutPhotos(s, gone), selectedId });
    }
    case "removeCollection": {
      const gone = new Set(s.photos.filter((p) => p.collectionId === action.id).map((p) => p.id));
      const next = withoutPhotos(s, gone);
      const collections = next.collections.filter((c) => c.id !== action.id);
      const selectedId = s.selectedId !== null && !gone.has(s.selectedId) ? s.selectedId : (next.photos[0]?.id ?? null);
      return tidy({ ...next, collections, selectedId, activeCol: s.activeCol === action.id ? "all" : s.activeCol });
    }
    case "edit":
      return s.photos.some((p) => p.id === action.id) ? { ...s, edits: { ...s.edits, [action.id]: action.adj } } : s;
    case "sidebar":
      return { ...s, sidebarHidden: action.hidden };
    case "strip":
      return { ...s, stripHidden: action.hidden };
  }
}

const isText = (v: unknown): v is string => typeof v === "string";

/** The stored state, checked field by field; anything unreadable gives the empty state. */
export function readEditorState(text: string | null): EditorState {
  if (!text) return EMPTY_STATE;
  try {
    const raw = JSON.parse(text) as Record<string, unknown>;
    const collections = (Array.isArray(raw.collections) ? raw.collections : [])
      .filter((c): c is Collection => isText(c?.id) && isText(c?.name))
      .map(({ id, name }) => ({ id, name }));
    const photos = (Array.isArray(raw.photos) ? raw.photos : [])
      .filter((p): p is EditorPhoto => isText(p?.id) && isText(p?.path) && isText(p?.name) && isText(p?.collectionId))
      .map(({ id, path, name, collectionId }) => ({ id, path, name, collectionId }));
    const rawEdits = typeof raw.edits === "object" && raw.edits !== null ? (raw.edits as Record<string, AdjustmentsInput>) : {};
    const edits = Object.fromEntries(Object.entries(rawEdits).map(([id, adj]) => [id, normalizeAdjustments(adj)]));
    const ids = new Set(photos.map((p) => p.id));
    return {
      collections,
      photos,
      edits,
      activeCol: isText(raw.activeCol) ? raw.activeCol : "all",
      selectedId: isText(raw.selectedId) && ids.has(raw.selectedId) ? raw.selectedId : null,
      sidebarHidden: raw.sidebarHidden === true,
      stripHidden: raw.stripHidden === true,
    };
  } catch {
    return EMPTY_STATE;
  }
}
