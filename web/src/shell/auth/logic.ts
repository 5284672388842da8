// The input rules of the sign-in forms and the choice of the message a failure shows.

import { ApiError } from "../http";

/** A non-blank run without "@", "@", another such run, a point and a last such run. */
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const isEmail = (text: string) => EMAIL_PATTERN.test(text.trim());

/** What a code field keeps of typed or pasted text: its digits, at most max of them. */
export const digitsOnly = (text: string, max: number) => text.replace(/\D/g, "").slice(0, max);

export const TWO_FACTOR_DIGITS = 6;
export const LOGIN_CODE_DIGITS = 9;

export const isTwoFactorCode = (code: string) => /^\d{6}$/.test(code);
export const isLoginCode = (code: string) => /^\d{9}$/.test(code);

/** The request layer's message wins over the form's own fixed text. */
export const failureText = (error: unknown, fallback: string) =>
  error instanceof ApiError && error.message ? error.message : fallback;
