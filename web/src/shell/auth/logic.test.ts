import { describe, expect, it } from "vitest";
import { ApiError } from "../http";
import { digitsOnly, failureText, isEmail, isLoginCode, isTwoFactorCode } from "./logic";
import { codeSentHint } from "./texts";

describe("the sign-in forms' input rules", () => {
  it.each([
    ["a@b.c", true],
    ["  ana.souza@estudio.com.br ", true],
    ["a@b", false],
    ["ab.c@d", false],
    ["@b.c", false],
    ["a@@b.c", false],
    ["a b@c.d", false],
    ["a@b.", false],
    ["", false],
  ])("isEmail(%j) is %s", (text, want) => expect(isEmail(text)).toBe(want));

  it.each([
    ["12a3-4 5", 6, "12345"],
    ["1234567890", 9, "123456789"],
    ["abc", 6, ""],
  ])("digitsOnly(%j, %i) keeps %j", (text, max, want) => expect(digitsOnly(text, max)).toBe(want));

  it.each([
    [isTwoFactorCode, "123456", true],
    [isTwoFactorCode, "12345", false],
    [isLoginCode, "123456789", true],
    [isLoginCode, "12345678", false],
    [isLoginCode, "1234567890", false],
  ])("%o(%j) is %s", (guard, code, want) => expect(guard(code)).toBe(want));

  it("shows the request layer's message, else the form's own", () => {
    expect(failureText(new ApiError("Código inválido ou expirado.", 401), "Código inválido.")).toBe("Código inválido ou expirado.");
    expect(failureText(new Error("boom"), "Código inválido.")).toBe("Código inválido.");
  });

  it.each([
    ["email", "d***@vamoli.test", "Enviado por E-mail (d***@vamoli.test). Válido por 10 minutos."],
    ["email", undefined, "Enviado por E-mail. Válido por 10 minutos."],
    ["whatsapp", "(**) *****-4321", "Enviado por WhatsApp ((**) *****-4321). Válido por 10 minutos."],
    ["telegram", "", "Enviado por telegram. Válido por 10 minutos."],
  ])("the verify hint for %s %j", (channel, masked, want) => expect(codeSentHint(channel, masked)).toBe(want));
});
