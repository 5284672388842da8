// Calendar helpers of the fake world: dates in the fake's local time zone, as the API sends them.

const pad = (n) => String(n).padStart(2, "0");

/** A local calendar date as year-month-day. */
export const isoDate = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

/** The date days after (before, when negative) the given one, at the same time of day. */
export const addDays = (date, days) =>
  new Date(date.getFullYear(), date.getMonth(), date.getDate() + days, date.getHours(), date.getMinutes());
