// The main window's sign-in screen: a card with three ways in (password, one-time code, QR code)
// on its main step, and the two-factor and forgotten-password steps. Every failure shows one error
// line above the forms; the request layer's message wins over the fixed texts, and the fields keep
// what was typed.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { LAST_EMAIL_KEY } from "../../lib/storageKeys";
import { WindowControls } from "../WindowControls";
import { useServices } from "../services";
import { useAuth } from "./AuthProvider";
import { CodeTab, type CodeStage } from "./CodeTab";
import { BackLink, CodeField, EmailField, ErrorLine, LoginFrame, PasswordForm, StepHead, SubmitButton } from "./LoginParts";
import { failureText, isTwoFactorCode, TWO_FACTOR_DIGITS } from "./logic";
import { QrLoginPanel } from "./QrLoginPanel";
import { AUTH_TEXTS as T } from "./texts";

type Tab = "password" | "code" | "qr";
type Step = "main" | "2fa" | "forgot";

const TABS: [Tab, string][] = [
  ["password", T.tabPassword],
  ["code", T.tabCode],
  ["qr", T.tabQr],
];

/** Focus the e-mail field on the next frame and once more after the window has settled. */
const EMAIL_REFOCUS_MS = 1_200;

function userInAnotherField(email: HTMLInputElement | null): boolean {
  const active = email?.ownerDocument.activeElement;
  return !!active && active !== email && active.matches("input, textarea, select");
}

const readLastEmail = (storage: Storage | undefined) => {
  try {
    return storage?.getItem(LAST_EMAIL_KEY) ?? "";
  } catch {
    return "";
  }
};

export function LoginScreen() {
  const auth = useAuth();
  const { storage } = useServices();
  const [step, setStep] = useState<Step>("main");
  const [tab, setTab] = useState<Tab>("password");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  const [email, setEmail] = useState(() => readLastEmail(storage.local));
  const [password, setPassword] = useState("");
  const [remember, setRemember] = useState(true);

  const [tempToken, setTempToken] = useState("");
  const [twoFactorCode, setTwoFactorCode] = useState("");

  const [forgotEmail, setForgotEmail] = useState("");
  const [forgotResult, setForgotResult] = useState<string | null>(null);

  const [codeStage, setCodeStage] = useState<CodeStage>({ stage: "request" });

  const emailRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (step !== "main" || tab !== "password") return;
    // At the first frame, and again for a window that took its time to take the focus. A field the
    // user has gone to meanwhile keeps it (a first frame can come late on a busy machine), or the
    // rest of a password would land in the e-mail in the clear.
    const focus = () => {
      if (!userInAnotherField(emailRef.current)) emailRef.current?.focus();
    };
    const frame = requestAnimationFrame(focus);
    const timer = setTimeout(focus, EMAIL_REFOCUS_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [step, tab]);

  /** Runs one operation of the card: busy meanwhile, its failure on the error line. */
  const run = async (action: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError("");
    try {
      await action();
    } catch (e) {
      setError(failureText(e, fallback));
    } finally {
      setBusy(false);
    }
  };

  const switchTab = (next: Tab) => {
    setError("");
    if (next === "code") setCodeStage({ stage: "request" });
    setTab(next);
  };

  const backToMain = () => {
    setStep("main");
    setError("");
    setTwoFactorCode("");
    setTempToken("");
    setForgotResult(null);
  };

  const submitPassword = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const trimmed = email.trim();
    void run(async () => {
      const result = await auth.signIn(trimmed, password, undefined, remember);
      try {
        storage.local?.setItem(LAST_EMAIL_KEY, trimmed);
      } catch {
        // Only a convenience for the next sign-in.
      }
      if (result?.requires2fa) {
        setTempToken(result.tempToken);
        setTwoFactorCode("");
        setStep("2fa");
      }
    }, T.signInFailed);
  };

  const submitTwoFactor = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!isTwoFactorCode(twoFactorCode)) return setError(T.twoFactorShort);
    void run(() => auth.verify2fa(tempToken, twoFactorCode, remember), T.codeInvalid);
  };

  const openForgot = () => {
    setForgotEmail(email.trim());
    setForgotResult(null);
    setError("");
    setStep("forgot");
  };

  const submitForgot = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const trimmed = forgotEmail.trim();
    if (!trimmed) return setError(T.forgotEmpty);
    void run(async () => setForgotResult(await auth.forgotPassword(trimmed)), T.forgotFailed);
  };

  let body;
  if (step === "2fa") {
    body = (
      <form className="login-form" onSubmit={submitTwoFactor} noValidate>
        <BackLink label={T.back} onClick={backToMain} />
        <StepHead icon="Shield done" title={T.twoFactorTitle} hint={T.twoFactorHint} />
        <ErrorLine text={error} />
        <CodeField
          label={T.twoFactorField}
          placeholder={T.twoFactorPlaceholder}
          digits={TWO_FACTOR_DIGITS}
          value={twoFactorCode}
          onChange={setTwoFactorCode}
        />
        <SubmitButton label={T.twoFactorSubmit} busy={busy} disabled={busy || twoFactorCode.length < TWO_FACTOR_DIGITS} />
        <p className="login-hint login-hint--center">{T.twoFactorLost}</p>
      </form>
    );
  } else if (step === "forgot") {
    body =
      forgotResult !== null ? (
        <div className="login-form">
          <StepHead icon="email" title={T.forgotDoneTitle} hint={forgotResult} />
          <button type="button" className="btn btn--primary login-submit" onClick={backToMain}>
            {T.backToLogin}
          </button>
        </div>
      ) : (
        <form className="login-form" onSubmit={submitForgot} noValidate>
          <BackLink label={T.backToLogin} onClick={backToMain} />
          <StepHead title={T.forgotTitle} hint={T.forgotHint} />
          <ErrorLine text={error} />
          <EmailField value={forgotEmail} onChange={setForgotEmail} autoFocus />
          <SubmitButton label={T.forgotSubmit} busy={busy} disabled={busy} />
        </form>
      );
  } else {
    body = (
      <>
        <div className="login-tabs" role="tablist">
          {TABS.map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={tab === key}
              className={tab === key ? "login-tab is-active" : "login-tab"}
              onClick={() => switchTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        <ErrorLine text={error} />
        {tab === "password" && (
          <PasswordForm
            email={email}
            password={password}
            remember={remember}
            busy={busy}
            emailRef={emailRef}
            onEmail={setEmail}
            onPassword={setPassword}
            onRemember={setRemember}
            onForgot={openForgot}
            onSubmit={submitPassword}
          />
        )}
        {tab === "code" && (
          <CodeTab
            state={codeStage}
            busy={busy}
            onState={setCodeStage}
            onError={setError}
            run={run}
            requestLoginCode={auth.requestLoginCode}
            signInWithCode={async (kept, code) => {
              const answer = await auth.verifyLoginCode(kept, code);
              await auth.applySession(answer?.data, remember);
            }}
          />
        )}
        {tab === "qr" && <QrLoginPanel />}
      </>
    );
  }

  return (
    <LoginFrame controls={<WindowControls maximize={/Windows/i.test(navigator.userAgent)} />}>{body}</LoginFrame>
  );
}
