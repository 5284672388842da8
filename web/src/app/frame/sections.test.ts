import { cleanSeparators, navEntries, type NavEntry } from "./sections";

const shape = (entries: NavEntry[]) => entries.map((e) => (e === "separator" ? "|" : e.key)).join(" ");

describe("navigation entries", () => {
  it("show ten sections in four groups with the video product", () =>
    expect(shape(navEntries(true))).toBe(
      "galerias pedidos | agenda selecoes producao entregas | esteira editor otimizar | graduellatv",
    ));

  it("show nine sections in three groups, with no separator at the end, without it", () =>
    expect(shape(navEntries(false))).toBe("galerias pedidos | agenda selecoes producao entregas | esteira editor otimizar"));

  it("clean separators at the ends and between each other", () => {
    const a = { key: "agenda", label: "Agenda", icon: "Calendar", fullWidth: true } as const;
    expect(shape(cleanSeparators(["separator", a, "separator", "separator", a, "separator"]))).toBe("agenda | agenda");
    expect(cleanSeparators(["separator", "separator"])).toEqual([]);
  });
});
