// A request layer over a fake transport, for tests of the endpoint functions: it records what each
// call sent and answers with the JSON the test queued (an empty 200 when none is left).

import { createRequestLayer, type HttpRequest, type HttpResponse } from "../shell";

export const TEST_BASE = "http://127.0.0.11:18080";

export type SentRequest = {
  method: string;
  /** The path after the base, query included. */
  url: string;
  path: string;
  query: [string, string][];
  headers: Record<string, string>;
  /** The parsed JSON body, the FormData of a multipart post, or undefined. */
  body: unknown;
};

export type FakeAnswer = { status?: number; json?: unknown };

export function fakeApi() {
  const sent: SentRequest[] = [];
  const answers: FakeAnswer[] = [];
  const httpFetch = async (url: string, req: HttpRequest): Promise<HttpResponse> => {
    // As a fetch does: an aborted request is never sent.
    if (req.signal.aborted) throw Object.assign(new Error("The operation was aborted."), { name: "AbortError" });
    const parsed = new URL(url);
    const body = typeof req.body === "string" ? JSON.parse(req.body) : req.body;
    sent.push({
      method: req.method,
      url: url.slice(TEST_BASE.length),
      path: parsed.pathname,
      query: [...parsed.searchParams.entries()],
      headers: req.headers,
      body,
    });
    const { status = 200, json } = answers.shift() ?? {};
    const text = json === undefined ? "" : JSON.stringify(json);
    return { ok: status >= 200 && status < 300, status, statusText: "", text: async () => text };
  };
  const layer = createRequestLayer({ bases: [TEST_BASE], httpFetch, log: () => {}, console: { error: () => {} } });
  layer.setApiAuth({ token: "tok", tenantId: 7 });
  return {
    layer,
    sent,
    /** Queues the answers of the next requests, in order. */
    answer: (...next: FakeAnswer[]) => void answers.push(...next),
    last: () => sent[sent.length - 1]!,
  };
}
