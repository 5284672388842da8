import { describe, expect, test } from "vitest";
import { folderName, safeConviteFileName, sheetByName, splitPath, uniqueFileNames } from "./output";

describe("safeConviteFileName", () => {
  test.each([
    ["the third of twelve with an accent and an apostrophe", "03-Ana D'Ávila Souza", "jpg", "03-Ana-DAvila-Souza.jpg"],
    ["blanks and hyphens collapse, ends trimmed", "  - Ana  --  Souza -  ", "png", "Ana-Souza.png"],
    ["separators and symbols go, dots stay", "../Turma/Medicina: 2026?.v2", "pdf", "..TurmaMedicina-2026.v2.pdf"],
    ["empty", "", "jpg", "convite.jpg"],
    ["nothing usable", "***", "jpg", "convite.jpg"],
    ["cut to 80 characters", "x".repeat(90), "jpg", `${"x".repeat(80)}.jpg`],
  ])("%s", (_, name, ext, expected) => {
    expect(safeConviteFileName(name, ext)).toBe(expected);
  });
  test("no name at all", () => expect(safeConviteFileName(null, "pdf")).toBe("convite.pdf"));
});

test("names stay unique within a run, whatever their case", () => {
  const unique = uniqueFileNames();
  expect(["Ana-Souza.jpg", "ana-souza.jpg", "Ana-Souza.jpg", "Ana-Souza-2.jpg", "Bruno.jpg", "sem-extensao", "sem-extensao"].map(unique))
    .toEqual(["Ana-Souza.jpg", "ana-souza-2.jpg", "Ana-Souza-3.jpg", "Ana-Souza-2-2.jpg", "Bruno.jpg", "sem-extensao", "sem-extensao-2"]);
});

test.each([
  ["/home/ana/convites.pdf", "/home/ana", "convites.pdf"],
  ["/convites.pdf", "/", "convites.pdf"],
  ["C:\\Users\\ana\\convites.pdf", "C:\\Users\\ana", "convites.pdf"],
  ["convites.pdf", "", "convites.pdf"],
])("splitPath %s", (path, dir, filename) => {
  expect(splitPath(path)).toEqual({ dir, filename });
});

test("folder names and sheets", () => {
  expect([folderName("/home/ana/Convites/"), folderName("/")]).toEqual(["Convites", "/"]);
  expect([sheetByName("A3 paisagem").largura, sheetByName("Ofício").nome]).toEqual([420, "A4 retrato"]);
});
