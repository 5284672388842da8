import { turmaLabel, turmaMatches } from "./DadosStep";

describe("the gallery flow's class combo", () => {
  const t = { id: 1, nome: "Medicina", curso: "Medicina UFX", codigo: "MED25", anoGraduella: 2025 };
  it.each([
    [t, "Medicina · Medicina UFX · 2025"],
    [{ id: 2, nome: null, curso: null, anoGraduella: null }, "Turma"],
    [{ id: 3, nome: "Direito", anoGraduella: "2026" }, "Direito · 2026"],
  ])("reads %j as %s", (turma, label) => expect(turmaLabel(turma)).toBe(label));

  it.each([
    ["  med25 ", true],
    ["2025", true],
    ["ufx", true],
    ["direito", false],
    ["", true],
  ])("matches %j: %s", (text, found) => expect(turmaMatches(t, text)).toBe(found));
});
