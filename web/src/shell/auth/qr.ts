// The QR login's course, apart from its drawing: generate a code, poll its status every 2 s until
// it is approved, denied, expired or invalid, and apply the approved session exactly once even
// when slow answers make polls overlap. The expiry is kept here, so an unscanned code expires on
// time even if the server never says so.

import { ApiError } from "../http";
import { failureText } from "./logic";
import { AUTH_TEXTS } from "./texts";
import type { LoginData, QrGenerateAnswer, QrStatusAnswer } from "./types";

export const QR_POLL_MS = 2_000;
export const QR_DEFAULT_EXPIRES_IN_S = 120;
export const QR_PREFIX = "VGQR1:";

export type QrView = { message: string; showImage: boolean; showButton: boolean };

export type QrLoginDeps = {
  generate(): Promise<QrGenerateAnswer>;
  status(code: string): Promise<QrStatusAnswer>;
  apply(data: LoginData): Promise<void>;
  /** Draws the code's text as the QR image. */
  draw(text: string): Promise<void>;
  now(): number;
  onChange(view: QrView): void;
};

export function createQrLogin(deps: QrLoginDeps) {
  let timer: ReturnType<typeof setInterval> | undefined;
  // Each generation has its own number; answers of an older one (or after dispose) are dropped.
  let generation = 0;
  let approved = false;
  let disposed = false;

  const show = (message: string, showImage: boolean, showButton: boolean) => {
    if (!disposed) deps.onChange({ message, showImage, showButton });
  };
  const stopPolling = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const finish = (message: string) => {
    stopPolling();
    show(message, false, true);
  };

  async function poll(mine: number, code: string, expiresAt: number) {
    if (deps.now() > expiresAt) return finish(AUTH_TEXTS.qrExpired);
    let answer: QrStatusAnswer;
    try {
      answer = await deps.status(code);
    } catch (error) {
      if (mine !== generation || timer === undefined) return;
      // A network failure leaves the code as it was: the next poll asks again.
      if (error instanceof ApiError && error.status === 404) finish(AUTH_TEXTS.qrInvalid);
      return;
    }
    if (mine !== generation || timer === undefined || approved) return;
    switch (answer.status) {
      case "scanned":
        show(AUTH_TEXTS.qrScanned, true, false);
        break;
      case "approved":
        if (!answer.data) break;
        approved = true;
        stopPolling();
        show(AUTH_TEXTS.qrApproved, true, false);
        try {
          await deps.apply(answer.data);
        } catch (failure) {
          // Otherwise the panel would say "Entrando…" for ever.
          show(failureText(failure, AUTH_TEXTS.signInFailed), false, true);
        }
        break;
      case "expired":
        finish(AUTH_TEXTS.qrExpired);
        break;
      case "denied":
        finish(AUTH_TEXTS.qrDenied);
        break;
    }
  }

  async function generate() {
    stopPolling();
    approved = false;
    const mine = ++generation;
    show(AUTH_TEXTS.qrGenerating, false, false);
    try {
      const answer = await deps.generate();
      if (mine !== generation || disposed) return;
      const code = answer.data?.code;
      if (!code) return show(AUTH_TEXTS.qrNoCode, false, true);
      const given = answer.data?.expires_in;
      const expiresIn = typeof given === "number" && Number.isFinite(given) ? given : QR_DEFAULT_EXPIRES_IN_S;
      const expiresAt = deps.now() + expiresIn * 1000;
      await deps.draw(`${QR_PREFIX}${code}`);
      if (mine !== generation || disposed) return;
      show(AUTH_TEXTS.qrWaiting, true, false);
      timer = setInterval(() => void poll(mine, code, expiresAt), QR_POLL_MS);
    } catch {
      if (mine === generation) show(AUTH_TEXTS.qrGenerateFailed, false, true);
    }
  }

  return {
    generate,
    /** Stops polling for good (the panel unmounted); later answers change nothing. */
    dispose() {
      disposed = true;
      generation++;
      stopPolling();
    },
  };
}

export type QrLogin = ReturnType<typeof createQrLogin>;
