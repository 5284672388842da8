import { describe, expect, it } from "vitest";
import {
  activeFilterCount,
  clampPage,
  clampPan,
  coverageStatus,
  csvFileName,
  DEFAULT_FILTERS,
  defaultDuplicateMarks,
  duplicateSummary,
  filterGalleries,
  photosCsv,
  photosToReplace,
  replacementTexts,
  storageLabel,
  zoomAt,
  type GalleryFilters,
} from "./logic";
import type { Foto, Galeria } from "./types";

const foto = (id: number, nome_arquivo?: string | null, nome_original?: string | null, extra: Partial<Foto> = {}): Foto =>
  ({ id, nome_arquivo, nome_original, ...extra }) as Foto;

describe("spreadsheet export", () => {
  it("writes the BOM, the header, semicolons and CR LF with no final break", () => {
    expect(photosCsv([foto(1, "a.jpg", "A.JPG"), foto(2, "b.jpg", null), foto(3, null, null)])).toBe(
      "\uFEFF#;Nome do Arquivo;Nome Original\r\n1;a.jpg;A.JPG\r\n2;b.jpg;b.jpg\r\n3;;",
    );
  });

  it.each([
    ["Foto;final.jpg", '"Foto;final.jpg"'],
    ['diz "oi".jpg', '"diz ""oi"".jpg"'],
    ["a,b.jpg", '"a,b.jpg"'],
    ["linha\nnova.jpg", '"linha\nnova.jpg"'],
    ["cr\r.jpg", '"cr\r.jpg"'],
    ["com espaço.jpg", "com espaço.jpg"],
    // Cells a spreadsheet would run as formulas are written as text.
    ["=HYPERLINK(1).jpg", "'=HYPERLINK(1).jpg"],
    ["+1.jpg", "'+1.jpg"],
    ["-2.jpg", "'-2.jpg"],
    ["@SUM(A1;A2)", `"'@SUM(A1;A2)"`],
  ])("cell %j is written as %j", (name, cell) => {
    expect(photosCsv([foto(1, name, name)]).split("\r\n")[1]).toBe(`1;${cell};${cell}`);
  });

  it.each([
    ["Turma 3º Ano / 2025", "fotos_Turma_3_Ano_2025_2026-12-17.csv"],
    ["__já__", "fotos_j_2026-12-17.csv"],
    ["ªº", "fotos_galeria_2026-12-17.csv"],
    [null, "fotos_galeria_2026-12-17.csv"],
    ["a-b_c", "fotos_a-b_c_2026-12-17.csv"],
  ])("gallery %j exports as %s (UTC date)", (name, file) => {
    expect(csvFileName(name, new Date("2026-12-17T02:30:00Z"))).toBe(file);
  });
});

describe("sidebar filters", () => {
  const g = (id: number, extra: Partial<Galeria>): Galeria => ({ id, nome: `G${id}`, ...extra }) as Galeria;
  const list = [
    g(1, { categoria: "video", created_at: "2025-01-01" }),
    g(2, { categoria: "video-local", created_at: "2025-03-01" }),
    g(3, { categoria: "Fotos", qtd_fotos: 5, created_at: "2025-02-01", is_publica: 1, reconhecimento_facial_ativo: true }),
    g(4, { categoria: "", qtd_fotos: 0, created_at: "2024-01-01" }),
  ];
  const with_ = (f: Partial<GalleryFilters>) => filterGalleries(list, { ...DEFAULT_FILTERS, ...f }).map((x) => x.id);

  it("Vídeo covers video and video-local; an empty category is Fotos; newest first by default", () => {
    expect(with_({ category: "video" })).toEqual([2, 1]);
    expect(with_({ category: "fotos" })).toEqual([3, 4]);
    expect(with_({ attributes: new Set(["vazias"]) })).toEqual([2, 1, 4]);
    expect(with_({ attributes: new Set(["facial", "publicas"]) })).toEqual([3]);
    expect(with_({ sort: "mais-fotos" })[0]).toBe(3);
  });

  it("counts category, class, each attribute and a sort other than the default", () => {
    expect(activeFilterCount({ ...DEFAULT_FILTERS, category: "fotos", attributes: new Set(["facial", "publicas"]) })).toBe(3);
    expect(activeFilterCount({ ...DEFAULT_FILTERS, turmaId: 4, sort: "nome" })).toBe(2);
    expect(activeFilterCount(DEFAULT_FILTERS)).toBe(0);
  });
});

describe("pages", () => {
  it.each([
    // Deleting the last photo of the last page (81 → 80 photos) lands on page 2.
    [3, 80, 40, 2],
    [3, 81, 40, 3],
    [1, 0, 40, 1],
    [0, 10, 40, 1],
  ])("page %i with %i items of %i a page is %i", (page, total, per, want) => expect(clampPage(page, total, per)).toBe(want));
});

describe("replacement of clashing names", () => {
  it("takes every photo whose original or stored name matches in lower case, once", () => {
    const fotos = [foto(1, "img_1.jpg", "IMG_1.JPG", { storage_provider: "s3" }), foto(2, "img_1.jpg", "x.jpg"), foto(3, "img_2.jpg", "IMG_2.JPG")];
    expect(photosToReplace(fotos, "Img_1.jpg")).toEqual([{ id: 1, storage_provider: "s3" }, { id: 2, storage_provider: null }]);
  });

  it.each([
    [1, 1, "1 de 1 arquivo está duplicado", "O arquivo abaixo tem o mesmo nome de uma foto já enviada nesta galeria."],
    [2, 5, "2 de 5 arquivos estão duplicados",
      "Os arquivos abaixo têm o mesmo nome de fotos já enviadas nesta galeria. Os outros 3 arquivos (sem repetição) já estão sendo enviados."],
    [1, 2, "1 de 2 arquivos está duplicado",
      "O arquivo abaixo tem o mesmo nome de uma foto já enviada nesta galeria. O outro arquivo (sem repetição) já está sendo enviado."],
  ])("%i of %i: %s", (f, m, title, intro) => expect(replacementTexts(f, m)).toEqual({ title, intro }));
});

describe("duplicate finder", () => {
  it("marks all but the first, and warns about a group with every copy marked", () => {
    const grupos = [{ fotos: [foto(1), foto(2), foto(3)] }, { fotos: [foto(4), foto(5)] }];
    const marks = defaultDuplicateMarks(grupos);
    expect([...marks]).toEqual([2, 3, 5]);
    expect(duplicateSummary(grupos, marks)).toEqual({ text: "2 grupos · 3 removíveis", selected: 3, warning: null });
    marks.add(1);
    expect(duplicateSummary(grupos, marks).warning).toBe("1 grupo(s) sem nenhuma cópia mantida.");
    expect(duplicateSummary([{ fotos: [foto(1), foto(2)] }], new Set()).text).toBe("1 grupo · 1 removível");
  });
});

describe("preview zoom and pan", () => {
  const frame = { width: 800, height: 600 };
  // Where a frame point lands on the image (in unscaled image coordinates from the centre).
  const imagePoint = (v: { s: number; x: number; y: number }, px: number, py: number) =>
    [(px - frame.width / 2 - v.x) / v.s, (py - frame.height / 2 - v.y) / v.s];

  it("keeps the pointer's point fixed while zooming, the corner included", () => {
    let view = { s: 1, x: 0, y: 0 };
    for (const [s, px, py] of [[2, 0, 0], [3.5, 0, 0], [2.5, 100, 450], [8, 700, 20]] as const) {
      const before = imagePoint(view, px, py);
      const next = zoomAt(view, s, px, py, frame);
      // Only when the clamp does not move the image; the corner never needs it.
      if (Math.abs(next.x) < (frame.width * (s - 1)) / 2 && Math.abs(next.y) < (frame.height * (s - 1)) / 2 || px === 0) {
        imagePoint(next, px, py).forEach((v, i) => expect(v).toBeCloseTo(before[i] ?? NaN, 6));
      }
      view = next;
    }
  });

  it("stops panning at the image's edges and centres at scale 1", () => {
    expect(clampPan({ s: 2, x: 1000, y: -1000 }, frame)).toEqual({ s: 2, x: 400, y: -300 });
    expect(zoomAt({ s: 4, x: 100, y: 50 }, 0.5, 10, 10, frame)).toEqual({ s: 1, x: 0, y: 0 });
    expect(zoomAt({ s: 1, x: 0, y: 0 }, 20, 400, 300, frame).s).toBe(8);
  });
});

describe("labels", () => {
  it.each([
    ["89%", "Parcial"], ["90%", "Completo"], [null, "Não indexado"], ["0%", "Não indexado"], ["12%", "Iniciado"], ["x", "Não indexado"],
  ])("coverage %j is %s", (coverage, label) => expect(coverageStatus(coverage).label).toBe(label));

  it.each([
    [{ activeProvider: "s3", configuration: { s3: { bucket: "b", region: "r", hasCloudFront: true } } }, { short: "", detail: "b (r) • CDN" }],
    [{ activeProvider: "local" }, { short: "Local", detail: "Servidor" }],
    [{ activeProvider: "gcs" }, { short: "GCS", detail: "" }],
    [null, { short: " ", detail: "" }],
  ])("storage %j", (status, want) => expect(storageLabel(status)).toEqual(want));
});
