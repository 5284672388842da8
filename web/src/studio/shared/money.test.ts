import { describe, expect, it } from "vitest";
import { checkPlano, formatBRL, oneMonthLater, parseMoneyBR } from "./money";
import { localIsoDate } from "./periodo";

describe("money typed by the user", () => {
  it.each([
    ["1.234,56", 1234.56],
    ["1.234", 1234],
    ["1.234.567,8", 1234567.8],
    ["1234,56", 1234.56],
    ["1234.56", 1234.56],
    ["12,5", 12.5],
    [" 0,10 ", 0.1],
    ["0", 0],
    ["890", 890],
  ])("%j is %d", (text, value) => expect(parseMoneyBR(text)).toBe(value));

  it.each(["", "   ", "abc", "1,234.56", "1.23.4", "12,345", "1.234,567", "-5", "1e3", "R$ 10", "12.", ",5", "1 234", "Infinity"])(
    "%j is refused",
    (text) => expect(parseMoneyBR(text)).toBeNull(),
  );

  it("formats reais, counting a missing or textual value as zero", () => {
    expect(formatBRL(1234.5).replace(/\s/g, " ")).toBe("R$ 1.234,50");
    expect(formatBRL("50.00").replace(/\s/g, " ")).toBe("R$ 0,00");
    expect(formatBRL(undefined).replace(/\s/g, " ")).toBe("R$ 0,00");
  });
});

describe("installment plan checks, in order", () => {
  it.each([
    [{ valorTotal: "", numParcelas: "0", entrada: "x" }, "Valor total inválido."],
    [{ valorTotal: "0", numParcelas: "1", entrada: "" }, "Valor total inválido."],
    [{ valorTotal: "1.000", numParcelas: "0", entrada: "x" }, "Número de parcelas inválido."],
    [{ valorTotal: "1.000", numParcelas: "121", entrada: "" }, "Número de parcelas inválido."],
    [{ valorTotal: "1.000", numParcelas: "2.5", entrada: "" }, "Número de parcelas inválido."],
    [{ valorTotal: "1.000", numParcelas: "-1", entrada: "" }, "Número de parcelas inválido."],
    [{ valorTotal: "1.000", numParcelas: "3", entrada: "-10" }, "Valor de entrada inválido."],
    [{ valorTotal: "1.000", numParcelas: "3", entrada: "1.000,00" }, "A entrada deve ser menor que o valor total."],
  ])("%j → %s", (input, message) => expect(checkPlano(input)).toEqual({ ok: false, message }));

  it("accepts 1 to 120 installments and an empty down payment as 0", () => {
    expect(checkPlano({ valorTotal: "1.240,00", numParcelas: "120", entrada: "" })).toEqual({
      ok: true,
      plano: { valor_total: 1240, num_parcelas: 120, valor_entrada: 0 },
    });
    expect(checkPlano({ valorTotal: "100", numParcelas: "1", entrada: "99,99" })).toMatchObject({ ok: true });
  });
});

describe("one month later", () => {
  it.each([
    [[2026, 0, 31], "2026-02-28"],
    [[2028, 0, 31], "2028-02-29"],
    [[2026, 2, 31], "2026-04-30"],
    [[2026, 11, 15], "2027-01-15"],
    [[2026, 4, 10], "2026-06-10"],
  ] as const)("%j → %s", ([y, m, d], want) => expect(localIsoDate(oneMonthLater(new Date(y, m, d)))).toBe(want));
});
