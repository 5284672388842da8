// The "Código" tab: ask for a one-time code by e-mail (choosing SMS or WhatsApp when the account
// offers them), then sign in with its nine digits.

import { useState, type FormEvent } from "react";
import { Icon } from "../../ui";
import { BackLink, CodeField, EmailField, SubmitButton } from "./LoginParts";
import { isEmail, isLoginCode, LOGIN_CODE_DIGITS } from "./logic";
import { AUTH_TEXTS as T, channelLabel, codeSentHint } from "./texts";
import type { CodeChannelOption, LoginCodeAnswer } from "./types";

export type CodeStage =
  | { stage: "request" }
  | { stage: "channel"; email: string; options: CodeChannelOption[] }
  | { stage: "verify"; email: string; channel: string; masked?: string | undefined };

const CHANNEL_ICONS: Record<string, string> = { email: "email", sms: "Chat", whatsapp: "Whatsapp" };

export type CodeTabProps = {
  state: CodeStage;
  busy: boolean;
  onState(state: CodeStage): void;
  onError(message: string): void;
  /** Runs an operation of the card, its failure shown with the fallback text. */
  run(action: () => Promise<void>, fallback: string): Promise<void>;
  requestLoginCode(identifier: string, channel?: string): Promise<LoginCodeAnswer>;
  signInWithCode(email: string, code: string): Promise<void>;
};

const text = (value: unknown) => (typeof value === "string" && value ? value : undefined);

export function CodeTab({ state, busy, onState, onError, run, requestLoginCode, signInWithCode }: CodeTabProps) {
  const [typed, setTyped] = useState("");
  const [code, setCode] = useState("");
  const identifier = typed.trim();

  const submitRequest = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!isEmail(identifier)) return onError(T.codeEmailInvalid);
    void run(async () => {
      const answer = await requestLoginCode(identifier);
      const email = text(answer.email) ?? identifier;
      setCode("");
      if (answer.needsChannelSelection && answer.options?.length) onState({ stage: "channel", email, options: answer.options });
      else onState({ stage: "verify", email, channel: text(answer.channel) ?? "email", masked: text(answer.maskedTarget) });
    }, T.codeRequestFailed);
  };

  const choose = (kept: string, channel: string) => {
    if (busy) return;
    void run(async () => {
      const answer = await requestLoginCode(identifier, channel);
      setCode("");
      onState({ stage: "verify", email: text(answer.email) ?? kept, channel, masked: text(answer.maskedTarget) });
    }, T.codeSendFailed);
  };

  if (state.stage === "request") {
    return (
      <form className="login-form" onSubmit={submitRequest} noValidate>
        <EmailField value={typed} onChange={setTyped} />
        <SubmitButton label={T.codeContinue} busy={busy} disabled={busy} />
        <p className="login-hint login-hint--center">{T.codeRequestHint}</p>
      </form>
    );
  }

  if (state.stage === "channel") {
    return (
      <div className="login-form">
        <p className="login-hint">{T.codeChannelHint}</p>
        <div className="channel-list">
          {state.options.map((option) => (
            <button
              key={option.type}
              type="button"
              className="channel-option"
              disabled={busy}
              onClick={() => choose(state.email, option.type)}
            >
              <span className="channel-option__icon">
                <Icon name={CHANNEL_ICONS[option.type] ?? "Send"} size={20} />
              </span>
              <span className="channel-option__text">
                <strong>{channelLabel(option.type)}</strong>
                {option.masked && <span className="muted">{option.masked}</span>}
              </span>
            </button>
          ))}
        </div>
        <BackLink label={T.back} onClick={() => onState({ stage: "request" })} />
      </div>
    );
  }

  const submitCode = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!isLoginCode(code)) return onError(T.codeShort);
    void run(() => signInWithCode(state.email, code), T.codeInvalid);
  };

  const resend = () => {
    if (busy) return;
    void run(async () => {
      await requestLoginCode(identifier, state.channel);
      setCode("");
    }, T.codeResendFailed);
  };

  return (
    <form className="login-form" onSubmit={submitCode} noValidate>
      <CodeField label={T.codeField} placeholder={T.codePlaceholder} digits={LOGIN_CODE_DIGITS} value={code} onChange={setCode} />
      <p className="login-hint">{codeSentHint(state.channel, state.masked)}</p>
      <SubmitButton label={T.signIn} busy={busy} disabled={busy} />
      <div className="login-row">
        <button type="button" className="login-link" onClick={() => onState({ stage: "request" })}>
          {T.codeChangeEmail}
        </button>
        <button type="button" className="login-link" onClick={resend} disabled={busy}>
          {T.codeResend}
        </button>
      </div>
    </form>
  );
}
