import { DEFAULT_ADJUSTMENTS } from "../imaging";
import { memoryStorage } from "../testing/storage";
import {
  defaultEsteiraState,
  esteiraSteps,
  loadEsteiraPrefs,
  loadEsteiraState,
  reachableStepIndex,
  saveEsteiraPrefs,
  saveEsteiraState,
  updateEsteiraPrefs,
  type EsteiraState,
} from "./state";

const KEY = "vamoli_uploader_esteira_v1:7";
const PREFS = "vamoli_uploader_esteira_prefs_v1:7";

describe("the saved flow", () => {
  it.each([
    ["nothing saved", null, "none"],
    ["unreadable JSON", "{oops", "none"],
    ["another version", JSON.stringify({ version: 2, mode: "galeria" }), "none"],
    ["a save from before the modes, with a selection", JSON.stringify({ version: 1, selecaoId: 12, step: "fontes" }), "estudio"],
    ["a save from before the modes, without a selection", JSON.stringify({ version: 1, step: "selecao" }), null],
    ["a gallery flow", JSON.stringify({ version: 1, mode: "galeria", step: "fotos" }), "galeria"],
  ])("%s", (_, saved, mode) => {
    const local = memoryStorage();
    if (saved !== null) local.setItem(KEY, saved);
    const state = loadEsteiraState(local, "7");
    if (mode === "none") return expect(state).toBeNull();
    expect(state?.mode).toBe(mode);
    // Older saves get the fields they lacked.
    expect(state?.galeriaDraft.tipo).toBe("photoshoot");
    expect(state?.convite.itens).toEqual([]);
    expect(state?.galeriaId).toBeNull();
  });

  it("normalises the base adjustments and each photo's exception, keeping the others' null", () => {
    const local = memoryStorage();
    const foto = (id: number, adj: unknown) => ({ selecaoFotoId: id, nomeArquivo: `${id}.jpg`, urlThumbnail: null, urlOriginal: null,
      fonte: { tipo: "s3" }, adj, decisao: "editar" });
    local.setItem(KEY, JSON.stringify({ version: 1, mode: "estudio", baseAdj: { exposure: 5 }, fotos: [foto(1, { contrast: 10 }), foto(2, null)] }));
    const state = loadEsteiraState(local, "7")!;
    expect(Object.keys(state.baseAdj).sort()).toEqual(Object.keys(DEFAULT_ADJUSTMENTS).sort());
    expect(state.baseAdj.exposure).toBe(5);
    expect(state.fotos[0]!.adj?.contrast).toBe(10);
    expect(state.fotos[1]!.adj).toBeNull();
  });

  it("starts a new flow from the last choices", () => {
    const fresh = defaultEsteiraState({ presetId: "builtin.pb", exportQuality: 0, notificar: false, ultimasPastas: ["/fotos"] });
    expect([fresh.presetId, fresh.exportQuality, fresh.notificar, fresh.pastas, fresh.mode, fresh.step])
      .toEqual(["builtin.pb", 0.95, false, ["/fotos"], null, "selecao"]);
  });

  it("keeps tenants apart and survives a storage that refuses writes", () => {
    const local = memoryStorage();
    saveEsteiraState(local, "7", { ...defaultEsteiraState(), mode: "galeria" });
    expect(loadEsteiraState(local, "8")).toBeNull();
    const full = { ...local, setItem: () => { throw new Error("QuotaExceededError"); } } as unknown as Storage;
    expect(() => saveEsteiraState(full, "7", defaultEsteiraState())).not.toThrow();
  });
});

describe("the preferences", () => {
  it("never write the NAS password, and each writer keeps the others' keys", () => {
    const local = memoryStorage();
    saveEsteiraPrefs(local, "7", { presetId: "builtin.vivido", synology: { host: "nas", port: 5001, https: true, account: "a", password: "s3cret", folders: [], allowInvalidCert: false } });
    updateEsteiraPrefs(local, "7", (p) => ({ ...p, exportQuality: 1 }));
    expect(local.getItem(PREFS)).not.toContain("s3cret");
    expect(loadEsteiraPrefs(local, "7")).toMatchObject({ presetId: "builtin.vivido", exportQuality: 1, synology: { host: "nas", password: "" } });
  });
});

describe("the step bar's reach", () => {
  const base = defaultEsteiraState();
  const foto = { selecaoFotoId: 1, nomeArquivo: "a.jpg", urlThumbnail: null, urlOriginal: null, fonte: { tipo: "s3" as const }, adj: null, decisao: "editar" as const };
  it.each<[string, Partial<EsteiraState>, number]>([
    ["studio without a selection", { mode: "estudio", step: "selecao" }, 0],
    ["studio with a selection but no photos", { mode: "estudio", selecaoId: 3, step: "selecao" }, 0],
    ["studio with photos, at the first step", { mode: "estudio", selecaoId: 3, fotos: [foto], step: "selecao" }, 1],
    ["studio with photos, at review", { mode: "estudio", selecaoId: 3, fotos: [foto], step: "revisao" }, 3],
    ["gallery without photos", { mode: "galeria", step: "fotos" }, 0],
    ["gallery with photos at edit", { mode: "galeria", fotos: [foto], step: "config" }, 1],
    ["invitations with rows", { mode: "convite", step: "provas", convite: { ...base.convite, itens: [{}] } }, 3],
    ["the layout library", { mode: "layouts", step: "biblioteca" }, 0],
  ])("%s", (_, change, reach) => expect(reachableStepIndex({ ...base, ...change })).toBe(reach));

  it("gives an unknown mode the studio's steps", () =>
    expect(esteiraSteps("outro").map((s) => s.label)).toEqual(["Seleção", "Originais", "Edição", "Revisão", "Entrega"]));
});
