// The pieces of the sign-in card: the frame of the screen, the password form, the error line and
// the buttons the steps share. Props only.

import { useState, type FormEvent, type ReactNode, type RefObject } from "react";
import { Icon, Spinner } from "../../ui";
import { digitsOnly } from "./logic";
import { AUTH_TEXTS as T } from "./texts";

/**
 * The whole screen moves the undecorated window; the card sits on a decorative background, with
 * the window buttons in the corner.
 */
export function LoginFrame({ controls, children }: { controls: ReactNode; children: ReactNode }) {
  return (
    <div className="login-screen" data-drag-region="">
      <div className="login-backdrop" aria-hidden="true">
        <span className="login-orb login-orb--a" />
        <span className="login-orb login-orb--b" />
        <span className="login-orb login-orb--c" />
      </div>
      <div className="login-topbar">{controls}</div>
      <main className="login-card" data-no-drag="">
        <header className="login-brand">
          <span className="login-logo">
            <Icon name="Cloud upload" size={30} />
          </span>
          <h1>{T.brand}</h1>
        </header>
        {children}
      </main>
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="login-error" role="alert">
      {text}
    </div>
  );
}

export function BackLink({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="login-back" onClick={onClick}>
      <Icon name="Arrow left SM" size={16} />
      {label}
    </button>
  );
}

export function SubmitButton({ label, busy, disabled }: { label: string; busy: boolean; disabled: boolean }) {
  return (
    <button type="submit" className="btn btn--primary login-submit" disabled={disabled} aria-busy={busy}>
      {busy && <Spinner size={16} />}
      {label}
    </button>
  );
}

/** The head of a step: an optional round icon, the title and its hint. */
export function StepHead({ icon, title, hint }: { icon?: string; title: string; hint: ReactNode }) {
  return (
    <div className="login-step-head">
      {icon && (
        <span className="login-step-icon">
          <Icon name={icon} size={28} />
        </span>
      )}
      <h2>{title}</h2>
      <p className="login-hint">{hint}</p>
    </div>
  );
}

/** An e-mail field of the forms (the password tab's own also takes plain user names). */
export function EmailField({ value, onChange, autoFocus = false }: { value: string; onChange(value: string): void; autoFocus?: boolean }) {
  return (
    <label className="login-field">
      <span className="login-field__label">{T.email}</span>
      <input
        className="input"
        type="email"
        autoComplete="username"
        placeholder={T.emailPlaceholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        autoFocus={autoFocus}
      />
    </label>
  );
}

/** A code field that keeps only digits, at most `digits` of them, whatever is typed or pasted. */
export function CodeField(props: { label: string; placeholder: string; digits: number; value: string; onChange(value: string): void }) {
  return (
    <label className="login-field">
      <span className="login-field__label">{props.label}</span>
      <input
        className="input input--code"
        inputMode="numeric"
        autoComplete="one-time-code"
        placeholder={props.placeholder}
        value={props.value}
        onChange={(e) => props.onChange(digitsOnly(e.target.value, props.digits))}
        autoFocus
      />
    </label>
  );
}

export type PasswordFormProps = {
  email: string;
  password: string;
  remember: boolean;
  busy: boolean;
  emailRef: RefObject<HTMLInputElement | null>;
  onEmail(value: string): void;
  onPassword(value: string): void;
  onRemember(value: boolean): void;
  onForgot(): void;
  onSubmit(event: FormEvent): void;
};

export function PasswordForm(props: PasswordFormProps) {
  const [shown, setShown] = useState(false);
  return (
    <form className="login-form" onSubmit={props.onSubmit} noValidate>
      <label className="login-field">
        <span className="login-field__label">{T.email}</span>
        <input
          ref={props.emailRef}
          className="input"
          type="text"
          autoComplete="username"
          placeholder={T.emailPlaceholder}
          value={props.email}
          onChange={(e) => props.onEmail(e.target.value)}
        />
      </label>
      <label className="login-field">
        <span className="login-field__label">{T.password}</span>
        <span className="input-wrap">
          <input
            className="input input--with-action"
            type={shown ? "text" : "password"}
            autoComplete="current-password"
            placeholder={T.passwordPlaceholder}
            value={props.password}
            onChange={(e) => props.onPassword(e.target.value)}
          />
          <button
            type="button"
            className="input-action"
            aria-label={shown ? T.hidePassword : T.showPassword}
            title={shown ? T.hidePassword : T.showPassword}
            onClick={() => setShown((s) => !s)}
          >
            <Icon name={shown ? "Hide" : "Show"} size={18} />
          </button>
        </span>
      </label>
      <div className="login-row">
        <label className="login-check">
          <input type="checkbox" checked={props.remember} onChange={(e) => props.onRemember(e.target.checked)} />
          <span>{T.keepConnected}</span>
        </label>
        <button type="button" className="login-link" onClick={props.onForgot}>
          {T.forgotLink}
        </button>
      </div>
      <SubmitButton label={T.signIn} busy={props.busy} disabled={props.busy} />
    </form>
  );
}
