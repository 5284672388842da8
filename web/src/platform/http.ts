// The page's fetch. In the desktop application a request leaves through the native HTTP plugin
// (libcurl, under the configuration's URL scope, checked again on every redirect); in a plain
// browser it is the browser's own fetch. Either way the answer is a standard Response.
//
// The road through the plugin: "fetch" starts the exchange under an id the page picks, so it can
// be aborted at once, and answers the head when there is no body; a body goes as raw bytes in
// parts over the binary channel (never as JSON), then "fetch_send" answers the head. A small,
// complete text body rides with the head; otherwise "fetch_read_body" gives the body piece by
// piece as the stream is read.

import { pageHost, type NativeHost } from "./bridge";
import { pageCore, type Core } from "./core";

export type HttpFetchInit = {
  method?: string;
  headers?: Record<string, string>;
  /** A LocalFile body goes up from disk as it is (read by the native side while it is sent). */
  body?: BodyInit | MultipartForm | LocalFile | null;
  signal?: AbortSignal;
};

/**
 * A file on this computer that goes out in a request body without passing through the page: the
 * native side reads it from disk as the request is sent (it must be on the asset scope, as for
 * reading it here). The page holds only its name, size, type and first bytes (`head`).
 */
export class LocalFile {
  constructor(
    readonly path: string,
    readonly name: string,
    readonly size: number,
    readonly type: string,
    readonly head: Blob,
  ) {}
}

export type MultipartValue = string | Blob | LocalFile;

/** A multipart/form-data body like FormData, whose files may also be local files. */
export class MultipartForm {
  readonly entries: [name: string, value: string | File | LocalFile][] = [];

  append(name: string, value: MultipartValue, filename?: string): void {
    if (typeof value === "string" || value instanceof LocalFile) {
      this.entries.push([name, value]);
      return;
    }
    const file = value instanceof File && filename === undefined ? value : new File([value], filename ?? "blob", { type: value.type });
    this.entries.push([name, file]);
  }

  /** The same form as a FormData, for the browser's own fetch (which cannot send a local file). */
  toFormData(): FormData {
    const form = new FormData();
    for (const [name, value] of this.entries) {
      if (value instanceof LocalFile) throw new TypeError("a local file can only be sent by the desktop application");
      form.append(name, value);
    }
    return form;
  }
}

/** A request's init for the browser's own fetch: a MultipartForm body goes as the FormData it holds. */
export function browserInit<T extends { body?: BodyInit | MultipartForm | LocalFile | null }>({ body, ...init }: T): Omit<T, "body"> & { body?: BodyInit | null } {
  if (body instanceof LocalFile) throw new TypeError("a local file can only be sent by the desktop application");
  return body == null ? init : { ...init, body: body instanceof MultipartForm ? body.toFormData() : body };
}

/** The text of a failed local-file part: the file changed, vanished or left the allowed scope. */
export const LOCAL_FILE_UNREADABLE = "Não foi possível ler o arquivo";

/**
 * A request stopped because a local file of its body could not be sent as announced. A failure of
 * this computer, not of the network: no other server would do better.
 */
export class LocalFileError extends TypeError {
  override readonly name = "LocalFileError";
  constructor() {
    super(LOCAL_FILE_UNREADABLE);
  }
}

type Head = {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  body?: string;
};

// Bytes per part of a request body: large enough that the per-call cost stays small beside the
// copy, small enough that the native queue (a few parts) bounds memory.
const PART_BYTES = 4 << 20;

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

const abortError = () => new DOMException("The operation was aborted.", "AbortError");

// A failure of the request itself, as the browser's fetch reports one. The plugin's texts are
// short and name no URL.
const networkError = (cause: unknown) => new TypeError(typeof cause === "string" ? cause : "the request failed");

// The plugin's commands as one request uses them.
type Road = {
  nextId(): number;
  call<T>(command: string, args: Record<string, unknown>): Promise<T>;
  // A binary call: bytes in the body of a POST to the ipc scheme, bytes back.
  bytes(command: string, rid: number, body?: Uint8Array | ArrayBuffer): Promise<ArrayBuffer>;
  // Stops the native exchange; the answer does not matter.
  stop(command: "fetch_cancel" | "fetch_cancel_body", rid: number): void;
};

function roadOf(host: NativeHost, core: Core, fetchImpl: typeof fetch): Road {
  const call = <T,>(command: string, args: Record<string, unknown>) => core.invokePlugin<T>("http", command, args);
  return {
    nextId: () => host.nextId(),
    call,
    // Only safelisted request headers go with it, so the webview sends no preflight first. Bodies
    // go as bytes, never as a Blob: WebKitGTK crashes reading a Blob-backed body of a
    // custom-scheme request.
    async bytes(command, rid, body) {
      const response = await fetchImpl(`ipc://localhost/${encodeURIComponent(`plugin:http|${command}`)}?rid=${rid}`, {
        method: "POST",
        ...(body ? { body: body as BodyInit } : {}),
      });
      if (!response.ok) throw await response.text();
      return response.arrayBuffer();
    },
    stop: (command, rid) => void call(command, { rid }).catch(() => {}),
  };
}

type Segment = Blob | LocalFile;
// What goes out: text already made bytes travels as it is, since reading a Blob back is a round
// trip to WebKit's network process.
type Outgoing = Segment | Uint8Array;
type OutgoingBody = { bytes: Uint8Array } | { segments: Outgoing[] } | { stream: ReadableStream<Uint8Array> };

const segmentSize = (s: Outgoing) => (s instanceof Uint8Array ? s.byteLength : s.size);
const bodySize = (body: OutgoingBody) =>
  "bytes" in body ? body.bytes.byteLength : "segments" in body ? body.segments.reduce((sum, s) => sum + segmentSize(s), 0) : undefined;

// A form as multipart/form-data, the way fetch would send it. WebKit cannot serialise a form that
// holds files into bytes of its own (reading such a Response fails), so the page builds the
// message: the files stay Blobs, read part by part as they are sent, and a local file stays a
// segment of its own that the native side reads from disk.
export function encodeMultipart(form: FormData | MultipartForm): { segments: Segment[]; type: string } {
  const { groups, type } = multipartGroups(form);
  return { segments: groups.map((g) => (g instanceof LocalFile ? g : new Blob(g))), type };
}

// The message in order: runs of parts between the local files, and the local files.
function multipartGroups(form: FormData | MultipartForm): { groups: (BlobPart[] | LocalFile)[]; type: string } {
  const random = crypto.getRandomValues(new Uint8Array(12));
  const boundary = `----VamoliFormBoundary${Array.from(random, (b) => b.toString(16).padStart(2, "0")).join("")}`;
  const crlf = (text: string) => text.replace(/\r\n|\r|\n/g, "\r\n");
  const quoted = (text: string) => crlf(text).replace(/\n/g, "%0A").replace(/\r/g, "%0D").replace(/"/g, "%22");
  const groups: (BlobPart[] | LocalFile)[] = [];
  let parts: BlobPart[] = [];
  const add = (name: string, value: FormDataEntryValue | LocalFile) => {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quoted(name)}"`;
    if (typeof value === "string") {
      parts.push(`${head}\r\n\r\n${crlf(value)}\r\n`);
      return;
    }
    head += `; filename="${quoted(value.name)}"\r\nContent-Type: ${value.type || "application/octet-stream"}\r\n\r\n`;
    if (value instanceof LocalFile) {
      groups.push([...parts, head], value);
      parts = ["\r\n"];
    } else {
      parts.push(head, value, "\r\n");
    }
  };
  if (form instanceof MultipartForm) for (const [name, value] of form.entries) add(name, value);
  else form.forEach((value, name) => add(name, value));
  parts.push(`--${boundary}--\r\n`);
  groups.push(parts);
  return { groups, type: `multipart/form-data; boundary=${boundary}` };
}

// The form as it is sent: a run of text parts as bytes, one that holds a file as a Blob.
function encodeMultipartBody(form: FormData | MultipartForm): { segments: Outgoing[]; type: string } {
  const { groups, type } = multipartGroups(form);
  const encoder = new TextEncoder();
  const segments = groups.map((g): Outgoing => {
    if (g instanceof LocalFile) return g;
    return g.every((part) => typeof part === "string") ? encoder.encode(g.join("")) : new Blob(g);
  });
  return { segments, type };
}

// The body as bytes, and the content type fetch would give it when the caller set none.
function outgoingBody(body: BodyInit | MultipartForm | LocalFile, headers: Headers): OutgoingBody {
  const typed = (type: string) => {
    if (type !== "" && !headers.has("content-type")) headers.set("content-type", type);
  };
  if (body instanceof ReadableStream) return { stream: body as ReadableStream<Uint8Array> };
  if (body instanceof FormData || body instanceof MultipartForm) {
    const form = encodeMultipartBody(body);
    typed(form.type);
    return { segments: form.segments };
  }
  if (body instanceof Blob || body instanceof LocalFile) {
    typed(body.type);
    return { segments: [body] };
  }
  if (body instanceof ArrayBuffer) return { bytes: new Uint8Array(body) };
  if (ArrayBuffer.isView(body)) return { bytes: new Uint8Array(body.buffer, body.byteOffset, body.byteLength) };
  if (body instanceof URLSearchParams) {
    typed("application/x-www-form-urlencoded;charset=UTF-8");
    return { bytes: new TextEncoder().encode(body.toString()) };
  }
  typed("text/plain;charset=UTF-8");
  return { bytes: new TextEncoder().encode(String(body)) };
}

// How many parts of a Blob are read ahead of the one being sent: reading a Blob is a round trip
// to WebKit's network process, which several reads in flight hide.
const READ_AHEAD = 3;
// The most text that goes with a local file in its call rather than as bytes of its own.
const BESIDE_FILE_BYTES = 64 * 1024;

// A local file the native side could not take into the body: the request is stopped rather than
// sent without it.
class LocalFilePartError extends Error {}
const REQUEST_OVER = "the request is over";
// The plugin's answer when a file part ended early while the body was being sent.
const FILE_CHANGED = "the file changed while it was being sent";

// Sends the body part by part, each once the native side has room. Stops quietly when the
// exchange no longer takes a body: fetch_send then tells why.
async function sendBody(road: Road, rid: number, body: OutgoingBody, signal: AbortSignal | undefined): Promise<void> {
  const send = (part: Uint8Array | ArrayBuffer) => road.bytes("fetch_send", rid, part);
  const sendBlob = async (blob: Blob) => {
    const count = Math.ceil(blob.size / PART_BYTES);
    const read = (k: number) => {
      const bytes = blob.slice(k * PART_BYTES, (k + 1) * PART_BYTES).arrayBuffer();
      bytes.catch(() => {});
      return bytes;
    };
    const ahead: Promise<ArrayBuffer>[] = [];
    for (let k = 0; k < Math.min(READ_AHEAD, count); k++) ahead.push(read(k));
    for (let k = 0; k < count && !signal?.aborted; k++) {
      const bytes = await ahead.shift()!;
      if (k + READ_AHEAD < count) ahead.push(read(k + READ_AHEAD));
      await send(bytes);
    }
  };
  try {
    if ("bytes" in body) {
      for (let at = 0; at < body.bytes.byteLength && !signal?.aborted; at += PART_BYTES)
        await send(body.bytes.subarray(at, at + PART_BYTES));
      return;
    }
    if ("segments" in body) {
      const { segments } = body;
      // Text next to a local file rides in the file's own call: one round trip per file part
      // instead of three (its head, the file, what follows it).
      const beside = (k: number) => {
        const s = segments[k];
        return s instanceof Uint8Array && s.byteLength <= BESIDE_FILE_BYTES ? s : undefined;
      };
      const decoder = new TextDecoder();
      for (let k = 0; k < segments.length; k++) {
        const segment = segments[k]!;
        if (signal?.aborted) return;
        if (segment instanceof Uint8Array) {
          if (segments[k + 1] instanceof LocalFile && beside(k)) continue;
          if (segment.byteLength > 0) await send(segment);
          continue;
        }
        if (!(segment instanceof LocalFile)) {
          await sendBlob(segment);
          continue;
        }
        const before = beside(k - 1);
        const after = beside(k + 1);
        if (after) k++;
        // The text parts are UTF-8 from a TextEncoder, so they cross as strings byte for byte.
        const around: Record<string, string> = {};
        if (before && before.byteLength > 0) around.before = decoder.decode(before);
        if (after && after.byteLength > 0) around.after = decoder.decode(after);
        await road.call("fetch_send_file", { rid, path: segment.path, offset: 0, length: segment.size, ...around }).catch((error: unknown) => {
          const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
          // An exchange that has already ended says why with its head.
          throw text === REQUEST_OVER ? error : new LocalFilePartError(text);
        });
      }
      return;
    }
    const reader = body.stream.getReader();
    let pending: Uint8Array[] = [];
    let pendingBytes = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (value && value.byteLength > 0) {
        pending.push(value);
        pendingBytes += value.byteLength;
      }
      if (pendingBytes >= PART_BYTES || (done && pendingBytes > 0)) {
        const part = new Uint8Array(pendingBytes);
        let at = 0;
        for (const chunk of pending) {
          part.set(chunk, at);
          at += chunk.byteLength;
        }
        await send(part);
        pending = [];
        pendingBytes = 0;
      }
      if (done || signal?.aborted) return;
    }
  } catch (error) {
    if (error instanceof LocalFilePartError) {
      road.stop("fetch_cancel", rid);
      throw new LocalFileError();
    }
    // The exchange ended early; its outcome comes with the head.
  }
}

// A body that is one local file with at most a little text on either side (a multipart form of one
// file, or the file alone): it goes in a single call that also ends the body and answers the head.
type SoleFile = { file: LocalFile; around: { before?: string; after?: string } };

function soleFile(body: OutgoingBody): SoleFile | undefined {
  if (!("segments" in body)) return undefined;
  const parts = body.segments.filter((s) => segmentSize(s) > 0 || s instanceof LocalFile);
  const at = parts.findIndex((s) => s instanceof LocalFile);
  if (at < 0 || at > 1 || parts.length - at > 2) return undefined;
  const text = (s: Outgoing | undefined) => (s instanceof Uint8Array && s.byteLength <= BESIDE_FILE_BYTES ? s : undefined);
  const before = at === 1 ? text(parts[0]) : undefined;
  const after = parts.length - at === 2 ? text(parts[at + 1]) : undefined;
  if ((at === 1 && !before) || (parts.length - at === 2 && !after)) return undefined;
  const decoder = new TextDecoder();
  // The text parts are UTF-8 from a TextEncoder, so they cross as strings byte for byte.
  return {
    file: parts[at] as LocalFile,
    around: { ...(before ? { before: decoder.decode(before) } : {}), ...(after ? { after: decoder.decode(after) } : {}) },
  };
}

// The body of one local file: its call goes right behind "fetch" (the two are taken in order), ends
// the body and answers the head, so the request costs one round trip. A file the native side
// refuses leaves the request unsent past its head; it is stopped here.
async function sendSoleFile(road: Road, rid: number, sole: SoleFile, started: Promise<unknown>, aborted: Promise<never>): Promise<Head> {
  const { file, around } = sole;
  const answer = road.call<Head | { refused: string }>("fetch_send_file", { rid, path: file.path, offset: 0, length: file.size, ...around, end: true });
  answer.catch(() => {});
  // The request's own refusal (off the scope, a bad header) comes first; the file's call then
  // only finds no request.
  await Promise.race([started, aborted]);
  const got = await Promise.race([answer, aborted]);
  if (!("refused" in got)) return got;
  road.stop("fetch_cancel", rid);
  throw new LocalFileError();
}

// A promise that rejects with an AbortError when the signal aborts, after stop() has run. One
// listener does both: the webview may run promise reactions between two listeners of one abort,
// and a second listener could be removed by them before its turn.
function rejectOnAbort(signal: AbortSignal | undefined, stop: () => void): { promise: Promise<never>; release(): void } {
  let release = () => {};
  const promise = new Promise<never>((_, reject) => {
    if (!signal) return;
    const onAbort = () => {
      stop();
      reject(abortError());
    };
    signal.addEventListener("abort", onAbort, { once: true });
    release = () => signal.removeEventListener("abort", onAbort);
  });
  promise.catch(() => {});
  return { promise, release: () => release() };
}

// The response body, read from the plugin as the page reads the stream. One piece is fetched
// ahead; an abort of the signal or a cancel of the stream stops the native exchange.
function bodyStream(road: Road, rid: number, signal: AbortSignal | undefined): ReadableStream<Uint8Array> {
  let finished = false;
  let onAbort = () => {};
  const finish = () => {
    finished = true;
    signal?.removeEventListener("abort", onAbort);
  };
  return new ReadableStream<Uint8Array>({
    start(controller) {
      onAbort = () => {
        if (finished) return;
        finish();
        road.stop("fetch_cancel_body", rid);
        controller.error(abortError());
      };
      signal?.addEventListener("abort", onAbort, { once: true });
    },
    async pull(controller) {
      if (finished) return;
      let bytes: Uint8Array;
      try {
        bytes = new Uint8Array(await road.bytes("fetch_read_body", rid));
      } catch (error) {
        if (finished) return;
        finish();
        controller.error(signal?.aborted ? abortError() : networkError(error));
        return;
      }
      if (finished) return;
      const data = bytes.subarray(1);
      if (data.byteLength > 0) controller.enqueue(data);
      if (bytes[0] === 1) {
        finish();
        controller.close();
      }
    },
    cancel() {
      if (finished) return;
      finish();
      road.stop("fetch_cancel_body", rid);
    },
  });
}

function responseHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A value the Headers class cannot hold (bytes beyond Latin-1) is left out.
    }
  }
  return headers;
}

// WebKit's own readers of a body (arrayBuffer(), text() and the others) report a stream that
// failed with a new TypeError whose message is the failure's whole text: "TypeError: TypeError: …".
// A streamed answer is read here instead, so they reject with the failure itself, as a reader of
// the stream does.
function readBodyHere(response: Response): void {
  const stream = response.body;
  if (!stream) return;
  const bytes = async (): Promise<Uint8Array<ArrayBuffer>> => {
    const reader = stream.getReader();
    const chunks: Uint8Array[] = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.byteLength;
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      whole.set(chunk, at);
      at += chunk.byteLength;
    }
    return whole;
  };
  const text = async () => new TextDecoder().decode(await bytes());
  const type = response.headers.get("content-type") ?? "";
  Object.defineProperties(response, {
    arrayBuffer: { value: async () => (await bytes()).buffer },
    bytes: { value: bytes },
    text: { value: text },
    json: { value: async (): Promise<unknown> => JSON.parse(await text()) },
    blob: { value: async () => new Blob([await bytes()], { type }) },
  });
}

function toResponse(road: Road, head: Head, rid: number, method: string, url: string, signal: AbortSignal | undefined): Response {
  if (head.status < 200 || head.status > 599) {
    road.stop("fetch_cancel", rid);
    throw networkError("invalid response status");
  }
  let body: BodyInit | null = null;
  if (method !== "HEAD" && !NULL_BODY_STATUSES.has(head.status)) {
    body = head.body !== undefined ? new TextEncoder().encode(head.body) : bodyStream(road, rid, signal);
  } else if (head.body === undefined) {
    road.stop("fetch_cancel_body", rid);
  }
  // A reason phrase the Response class refuses (bytes beyond Latin-1) is dropped, not fatal.
  const statusText = /^[\t\x20-\x7e\x80-\xff]*$/.test(head.statusText) ? head.statusText : "";
  const response = new Response(body, { status: head.status, statusText, headers: responseHeaders(head.headers) });
  Object.defineProperty(response, "url", { value: head.url });
  Object.defineProperty(response, "redirected", { value: head.url !== url });
  if (body instanceof ReadableStream) readBodyHere(response);
  return response;
}

async function pluginFetch(road: Road, url: string, init: HttpFetchInit): Promise<Response> {
  const { signal } = init;
  if (signal?.aborted) throw abortError();
  const method = (init.method ?? "GET").toUpperCase();
  const headers = new Headers();
  const sent: [string, string][] = Object.entries(init.headers ?? {});
  for (const [name, value] of sent) headers.set(name, value);
  const body = init.body != null ? outgoingBody(init.body, headers) : null;
  const contentType = headers.get("content-type");
  if (contentType !== null && !sent.some(([name]) => name.toLowerCase() === "content-type"))
    sent.push(["Content-Type", contentType]);
  if (signal?.aborted) throw abortError();

  const rid = road.nextId();
  const aborted = rejectOnAbort(signal, () => road.stop("fetch_cancel", rid));
  try {
    // Without a body, fetch answers the head itself; with one, it answers once the body may come.
    const started = road.call<Head | null>("fetch", {
      rid,
      method,
      url,
      headers: sent,
      body: body !== null,
      ...(body && bodySize(body) !== undefined ? { bodySize: bodySize(body) } : {}),
    });
    const sole = body !== null ? soleFile(body) : undefined;
    if (sole) return toResponse(road, await sendSoleFile(road, rid, sole, started, aborted.promise), rid, method, url, signal);
    let head = await Promise.race([started, aborted.promise]);
    if (body !== null) {
      await Promise.race([sendBody(road, rid, body, signal), aborted.promise]);
      head = await Promise.race([road.call<Head>("fetch_send", { rid }), aborted.promise]);
    }
    return toResponse(road, head!, rid, method, url, signal);
  } catch (error) {
    if (signal?.aborted) throw abortError();
    if (error === FILE_CHANGED || (error instanceof Error && error.message === FILE_CHANGED)) throw new LocalFileError();
    if (error instanceof TypeError || error instanceof DOMException) throw error;
    throw networkError(error);
  } finally {
    aborted.release();
  }
}

export type HttpFetch = (url: string, init?: HttpFetchInit) => Promise<Response>;

/**
 * fetch for the page's requests to remote hosts over one window's host: the HTTP plugin's in the
 * desktop application, the browser's (fetchImpl) elsewhere. Rejects with an error named
 * "AbortError" when the signal aborts, and with a TypeError whose short text names no URL when the
 * request fails.
 */
export function createHttpFetch(host: NativeHost | undefined, core: Core, fetchImpl: typeof fetch = (...a) => fetch(...a)): HttpFetch {
  if (!host) return (url, init = {}) => fetchImpl(url, browserInit(init));
  const road = roadOf(host, core, fetchImpl);
  return (url, init = {}) => pluginFetch(road, url, init);
}

/** The page's own httpFetch. */
export const httpFetch: HttpFetch = (url, init) => createHttpFetch(pageHost(), pageCore())(url, init);
