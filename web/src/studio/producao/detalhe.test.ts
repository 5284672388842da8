import { copyTextFor, finishDelivery, missingMessage, nameWithoutExtension, zipNameFor, type CopyKey } from "./detalhe";

describe("the production detail's rules", () => {
  it.each([
    ["a/b", "a_b_fotos_alta.zip"],
    ['x\\y:z*w?"<>|', "x_y_z_w______fotos_alta.zip"],
    ["Ana Souza", "Ana Souza_fotos_alta.zip"],
  ])("the archive of %s is %s", (name, want) => expect(zipNameFor(name)).toBe(want));

  it.each([[".foto", ".foto"], ["foto.final.jpg", "foto.final"], ["IMG_1.JPG", "IMG_1"], ["semextensao", "semextensao"]])(
    "%s without extension is %s", (name, want) => expect(nameWithoutExtension(name)).toBe(want));

  const names = ["a.jpg", "b.final.png", ".c"];
  it.each([
    ["plain", "a, b.final, .c"],
    ["lightroom", "a, b.final, .c"],
    ["lightroom-newline", "a\nb.final\n.c"],
    ["windows-search", "a OR b.final OR .c"],
    ["mac-search", "a OR b.final OR .c"],
  ] as const)("copies %s", (key, want) => expect(copyTextFor(key as CopyKey, names)).toBe(want));

  it("names the first five missing photos and counts the rest", () => {
    expect(missingMessage(["1", "2"])).toBe("Ainda faltam 2 foto(s) selecionadas pelo formando serem enviadas (1, 2). Deseja finalizar a entrega mesmo assim?");
    expect(missingMessage(["1", "2", "3", "4", "5", "6", "7"])).toBe(
      "Ainda faltam 7 foto(s) selecionadas pelo formando serem enviadas (1, 2, 3, 4, 5 e mais 2…). Deseja finalizar a entrega mesmo assim?");
  });

  describe("finishing", () => {
    const calls = (fail: string | null) => {
      const log: string[] = [];
      const step = (name: string) => async () => {
        log.push(name);
        if (fail === name) throw new Error(`${name} falhou`);
      };
      return { log, api: { notifyEntrega: step("notify"), updateEntrega: step("status"), darBaixa: step("baixa") } };
    };

    it.each([
      [null, ["notify", "status", "baixa"], null],
      ["notify", ["notify", "status", "baixa"], null],
      ["status", ["notify", "status"], "status falhou"],
      ["baixa", ["notify", "status", "baixa"], "baixa falhou"],
    ])("with %s failing", async (fail, steps, error) => {
      const { log, api } = calls(fail);
      const run = finishDelivery(api, 1, 2);
      if (error) await expect(run).rejects.toThrow(error);
      else await run;
      expect(log).toEqual(steps);
    });
  });
});
