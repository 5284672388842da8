import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../http";
import { createQrLogin, type QrView } from "./qr";
import type { QrGenerateAnswer, QrStatusAnswer } from "./types";

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

type StatusReply = QrStatusAnswer | Error | Promise<QrStatusAnswer>;

function panel(generated: QrGenerateAnswer | Error = { data: { code: "abc", expires_in: 10 } }) {
  const views: QrView[] = [];
  const replies: StatusReply[] = [];
  const polled: string[] = [];
  const applied: unknown[] = [];
  const drawn: string[] = [];
  const qr = createQrLogin({
    generate: async () => {
      if (generated instanceof Error) throw generated;
      return generated;
    },
    status: async (code) => {
      polled.push(code);
      const reply = replies.shift() ?? { status: "pending" };
      if (reply instanceof Error) throw reply;
      return reply;
    },
    apply: async (data) => void applied.push(data),
    draw: async (text) => void drawn.push(text),
    now: () => Date.now(),
    onChange: (view) => void views.push(view),
  });
  const last = () => views.at(-1);
  return { qr, views, replies, polled, applied, drawn, last };
}

const tick = async (ms = 2_000) => {
  await vi.advanceTimersByTimeAsync(ms);
};

describe("the QR login", () => {
  it("draws the prefixed code, waits, and expires on its own clock after expires_in", async () => {
    const p = panel({ data: { code: "abc", expires_in: 5 } });
    await p.qr.generate();
    expect(p.drawn).toEqual(["VGQR1:abc"]);
    expect(p.views.map((v) => v.message)).toEqual(["Gerando QR Code…", "Aguardando leitura no celular…"]);
    await tick(4_000);
    expect(p.polled).toEqual(["abc", "abc"]);
    await tick(2_000);
    expect(p.last()).toEqual({ message: "QR Code expirado.", showImage: false, showButton: true });
    await tick(10_000);
    expect(p.polled).toHaveLength(2);
  });

  it("expires after 120 s when the server gives no expiry", async () => {
    const p = panel({ data: { code: "abc" } });
    await p.qr.generate();
    await tick(120_000);
    expect(p.last()?.message).toBe("Aguardando leitura no celular…");
    await tick(2_000);
    expect(p.last()?.message).toBe("QR Code expirado.");
  });

  it.each<[string, StatusReply, QrView, boolean]>([
    ["scanned", { status: "scanned" }, { message: "Lido! Confirme no celular para entrar.", showImage: true, showButton: false }, true],
    ["expired", { status: "expired" }, { message: "QR Code expirado.", showImage: false, showButton: true }, false],
    ["denied", { status: "denied" }, { message: "Login negado no celular.", showImage: false, showButton: true }, false],
    ["404", new ApiError("Sessão de QR não encontrada.", 404), { message: "Sessão de QR inválida.", showImage: false, showButton: true }, false],
    ["a network failure", new ApiError("Falha de conexão com o servidor. Verifique sua internet.", 0, "network"),
      { message: "Aguardando leitura no celular…", showImage: true, showButton: false }, true],
  ])("a status answer of %s", async (_, reply, view, keepsPolling) => {
    const p = panel();
    await p.qr.generate();
    p.replies.push(reply);
    await tick();
    expect(p.last()).toEqual(view);
    await tick();
    expect(p.polled).toHaveLength(keepsPolling ? 2 : 1);
  });

  it("applies an approval once even when slow polls overlap", async () => {
    const p = panel({ data: { code: "abc", expires_in: 60 } });
    await p.qr.generate();
    let release!: (answer: QrStatusAnswer) => void;
    const slow = new Promise<QrStatusAnswer>((resolve) => (release = resolve));
    p.replies.push(slow, slow, slow);
    await tick(6_000);
    expect(p.polled).toHaveLength(3);
    release({ status: "approved", data: { access_token: "t" } });
    await tick(0);
    expect(p.applied).toEqual([{ access_token: "t" }]);
    expect(p.last()?.message).toBe("Login autorizado! Entrando…");
    await tick(6_000);
    expect(p.polled).toHaveLength(3);
  });

  it.each<[string, QrGenerateAnswer | Error, string]>([
    ["an answer without a code", { data: {} }, "Não foi possível gerar o QR Code."],
    ["a failed request", new ApiError("Erro 500 ao chamar a API", 500), "Falha ao gerar o QR Code. Tente novamente."],
  ])("offers a new code after %s", async (_, generated, message) => {
    const p = panel(generated);
    await p.qr.generate();
    expect(p.last()).toEqual({ message, showImage: false, showButton: true });
  });

  it("stops for good when disposed, even with a poll under way", async () => {
    const p = panel();
    await p.qr.generate();
    let release!: (answer: QrStatusAnswer) => void;
    p.replies.push(new Promise<QrStatusAnswer>((resolve) => (release = resolve)));
    await tick();
    const seen = p.views.length;
    p.qr.dispose();
    release({ status: "approved", data: { access_token: "t" } });
    await tick(10_000);
    expect(p.applied).toEqual([]);
    expect(p.polled).toHaveLength(1);
    expect(p.views).toHaveLength(seen);
  });
});
