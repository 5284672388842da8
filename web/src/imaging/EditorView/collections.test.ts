import { describe, expect, it } from "vitest";
import { normalizeAdjustments } from "../engine";
import { photoOf } from "../localImages";
import {
  EMPTY_STATE, editorReducer, folderCollection, isPhotoEdited, looseCollection, readEditorState, viewPhotos,
  type EditorAction, type EditorState,
} from "./collections";

const run = (actions: EditorAction[], from: EditorState = EMPTY_STATE) => actions.reduce(editorReducer, from);
const addFolder = (path: string, names: string[]): EditorAction =>
  ({ type: "add", collection: folderCollection(path), photos: names.map((n) => photoOf(`${path}/${n}`)) });
const ids = (s: EditorState) => s.photos.map((p) => `${p.collectionId}:${p.name}`);

describe("editor collections", () => {
  it("adding the same folder twice adds nothing twice; a loose file already in a folder stays there", () => {
    const s = run([
      addFolder("/f", ["a.jpg", "b.jpg"]),
      addFolder("/f", ["a.jpg", "b.jpg"]),
      { type: "add", collection: looseCollection(), photos: [photoOf("/f/a.jpg"), photoOf("/x/c.jpg")] },
    ]);
    expect(ids(s)).toEqual(["/f:a.jpg", "/f:b.jpg", "__avulsas:c.jpg"]);
    expect(s.collections).toEqual([{ id: "/f", name: "f" }, { id: "__avulsas", name: "Fotos avulsas" }]);
    expect([s.activeCol, s.selectedId]).toEqual(["__avulsas", "/f/a.jpg"]);
  });

  it("switching selects the collection's first photo unless the selection is in it", () => {
    const base = run([addFolder("/f", ["a.jpg"]), addFolder("/g", ["b.jpg", "c.jpg"])]);
    expect(run([{ type: "switch", id: "/g" }], base).selectedId).toBe("/g/b.jpg");
    expect(run([{ type: "switch", id: "all" }], base).selectedId).toBe("/f/a.jpg");
    expect(run([{ type: "select", id: "/g/c.jpg" }, { type: "switch", id: "/g" }], base).selectedId).toBe("/g/c.jpg");
  });

  it.each([
    ["the next photo after it in the view", "/f/b.jpg", ["/f/b.jpg"], "/f/c.jpg"],
    ["else the nearest before it", "/f/c.jpg", ["/f/c.jpg"], "/f/b.jpg"],
    ["skipping removed ones", "/f/b.jpg", ["/f/b.jpg", "/f/c.jpg"], "/f/a.jpg"],
    ["else the first remaining photo", "/f/a.jpg", ["/f/a.jpg", "/f/b.jpg", "/f/c.jpg"], "/g/d.jpg"],
  ])("removing the selected photo moves to %s", (_case, selected, removed, want) => {
    const s = run([
      addFolder("/f", ["a.jpg", "b.jpg", "c.jpg"]), addFolder("/g", ["d.jpg"]), { type: "switch", id: "/f" },
      { type: "select", id: selected }, { type: "remove", ids: removed },
    ]);
    expect(s.selectedId).toBe(want);
  });

  it("the last photo of the active collection takes the collection and the view back to all", () => {
    const s = run([
      addFolder("/f", ["a.jpg"]), addFolder("/g", ["b.jpg"]),
      { type: "edit", id: "/g/b.jpg", adj: normalizeAdjustments({ exposure: 5 }) },
      { type: "remove", ids: ["/g/b.jpg"] },
    ]);
    expect([s.activeCol, s.collections.map((c) => c.id), s.selectedId, Object.keys(s.edits)]).toEqual(["all", ["/f"], "/f/a.jpg", []]);
    expect(viewPhotos(s)).toHaveLength(1);
  });

  it("removing a collection takes its photos and edits", () => {
    const s = run([
      addFolder("/f", ["a.jpg"]), addFolder("/g", ["b.jpg"]), { type: "select", id: "/g/b.jpg" },
      { type: "edit", id: "/g/b.jpg", adj: normalizeAdjustments({ exposure: 5 }) },
      { type: "removeCollection", id: "/g" },
    ]);
    expect([ids(s), s.selectedId, s.activeCol, s.edits]).toEqual([["/f:a.jpg"], "/f/a.jpg", "all", {}]);
  });

  it("a photo edited back to the defaults is not edited; stored state is read back checked", () => {
    const s = run([
      addFolder("/f", ["a.jpg", "b.jpg"]),
      { type: "edit", id: "/f/a.jpg", adj: normalizeAdjustments({ exposure: 0 }) },
      { type: "edit", id: "/f/b.jpg", adj: normalizeAdjustments({ grain: 4 }) },
    ]);
    expect([isPhotoEdited(s, "/f/a.jpg"), isPhotoEdited(s, "/f/b.jpg")]).toEqual([false, true]);
    const back = readEditorState(JSON.stringify({ ...s, edits: { "/f/b.jpg": { grain: 4 } }, selectedId: "/gone" }));
    expect(back).toEqual({ ...s, edits: { "/f/b.jpg": normalizeAdjustments({ grain: 4 }) }, selectedId: null });
    expect(readEditorState("{")).toEqual(EMPTY_STATE);
  });
});
