// The text of a failure: rejections here are Errors (the request layer's ApiError) or the native
// bridge's plain strings; anything else has none, and the caller shows its own message.
export const messageOf = (e: unknown): string => (e instanceof Error ? e.message : typeof e === "string" ? e : "");
