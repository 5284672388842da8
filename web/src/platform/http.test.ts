// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { NativeHost } from "./bridge";
import type { Core } from "./core";
import { createHttpFetch, encodeMultipart, LocalFile, LocalFileError, MultipartForm } from "./http";

describe("encodeMultipart", () => {
  it("writes each field and file as fetch would, escaping names and normalising line breaks", async () => {
    const form = new FormData();
    form.append('nome "da"\nturma', "linha 1\nlinha 2\rfim");
    form.append("foto", new File([new Uint8Array([0, 255, 10])], "a\"b.jpg", { type: "image/jpeg" }));
    form.append("anexo", new Blob(["x"]));
    const { segments, type } = encodeMultipart(form);
    expect(segments).toHaveLength(1);
    const blob = segments[0] as Blob;
    const boundary = /^multipart\/form-data; boundary=(----VamoliFormBoundary[0-9a-f]{24})$/.exec(type)?.[1];
    expect(boundary).toBeDefined();
    const bytes = new Uint8Array(await blob.arrayBuffer());
    const text = new TextDecoder("latin1").decode(bytes);
    expect(text).toBe(
      `--${boundary}\r\nContent-Disposition: form-data; name="nome %22da%22%0D%0Aturma"\r\n\r\nlinha 1\r\nlinha 2\r\nfim\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="foto"; filename="a%22b.jpg"\r\nContent-Type: image/jpeg\r\n\r\n\u0000\u00ff\n\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="anexo"; filename="blob"\r\nContent-Type: application/octet-stream\r\n\r\nx\r\n` +
        `--${boundary}--\r\n`,
    );
  });

  it("leaves a local file as a segment of its own between the bytes around it", async () => {
    const form = new MultipartForm();
    form.append("original_sem_processamento", "1");
    form.append("photos", new LocalFile("/fotos/a.jpg", "a.jpg", 12_000_000, "image/jpeg", new Blob([])), "a.jpg");
    const { segments, type } = encodeMultipart(form);
    const boundary = /boundary=(.+)$/.exec(type)![1];
    expect(segments).toHaveLength(3);
    expect(segments[1]).toBeInstanceOf(LocalFile);
    expect(await (segments[0] as Blob).text()).toBe(
      `--${boundary}\r\nContent-Disposition: form-data; name="original_sem_processamento"\r\n\r\n1\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="photos"; filename="a.jpg"\r\nContent-Type: image/jpeg\r\n\r\n`,
    );
    expect(await (segments[2] as Blob).text()).toBe(`\r\n--${boundary}--\r\n`);
    expect(() => form.toFormData()).toThrow(TypeError);
  });
});

describe("a local file in a request body", () => {
  // The plugin's side as the page sees it: the calls in order, the body's bytes as they arrive.
  function plugin(refuse?: string, headFailure?: string, startFailure?: string) {
    const calls: (string | number)[][] = [];
    let id = 0;
    const host = { nextId: () => ++id } as unknown as NativeHost;
    const core = {
      invokePlugin: async (_: string, command: string, args: Record<string, unknown>) => {
        calls.push(command === "fetch" ? [command, args.bodySize as number] : command === "fetch_send_file" ? [command, args.path as string, args.length as number, (args.before as string | undefined) ?? "", (args.after as string | undefined) ?? ""] : [command]);
        if (command === "fetch" && startFailure) throw startFailure;
        if (command !== "fetch" && startFailure) throw "request not found";
        // A file call that ends the body answers as fetch_send does, or tells that it refused the file.
        const ends = command === "fetch_send" || (command === "fetch_send_file" && args.end === true);
        if (command === "fetch_send_file" && refuse) {
          if (args.end === true) return { refused: refuse };
          throw refuse;
        }
        if (ends && headFailure) throw headFailure;
        return ends ? { status: 201, statusText: "Created", url: "https://api.test/x", headers: [], body: "{}" } : null;
      },
    } as unknown as Core;
    const fetchImpl = (async (_url: string, init: RequestInit) => {
      calls.push(["bytes", new TextDecoder().decode(new Uint8Array(await new Response(init.body).arrayBuffer()))]);
      return new Response(new ArrayBuffer(0));
    }) as typeof fetch;
    return { calls, httpFetch: createHttpFetch(host, core, fetchImpl) };
  }

  const form = () => {
    const f = new MultipartForm();
    f.append("photos", new LocalFile("/fotos/a.jpg", "a.jpg", 5_000, "image/jpeg", new Blob([])));
    return f;
  };

  it("goes by its path with the bytes around it in the same call, counted in the announced size", async () => {
    const { calls, httpFetch } = plugin();
    const response = await httpFetch("https://api.test/x", { method: "POST", body: form() });
    expect(response.status).toBe(201);
    // The file's call also ends the body and answers the head: one round trip after the start.
    expect(calls.map((c) => c[0])).toEqual(["fetch", "fetch_send_file"]);
    const [, path, length, before, after] = calls[1]! as [string, string, number, string, string];
    expect(calls[0]).toEqual(["fetch", before.length + after.length + 5_000]);
    expect([path, length]).toEqual(["/fotos/a.jpg", 5_000]);
    expect(before).toMatch(/^--(.+)\r\nContent-Disposition: form-data; name="photos"; filename="a.jpg"\r\nContent-Type: image\/jpeg\r\n\r\n$/);
    expect(after).toMatch(/^\r\n--.+--\r\n$/);
  });

  it("sends the bytes around a file as they are, with text beyond ASCII intact", async () => {
    const { calls, httpFetch } = plugin();
    const f = new MultipartForm();
    f.append("photos", new LocalFile("/fotos/ação.jpg", "ação ✓.jpg", 5_000, "image/jpeg", new Blob([])));
    await httpFetch("https://api.test/x", { method: "POST", body: f });
    const [, , , before, after] = calls[1]! as [string, string, number, string, string];
    const bytes = (text: string) => new TextEncoder().encode(text).byteLength;
    expect(calls[0]).toEqual(["fetch", bytes(before) + bytes(after) + 5_000]);
    expect(before).toContain('filename="ação ✓.jpg"');
  });

  it("sends the text around the file as bytes, never reading it back from a Blob", async () => {
    const { calls, httpFetch } = plugin();
    const slice = vi.spyOn(Blob.prototype, "slice");
    const f = form();
    f.append("nome", "Formatura 2026");
    await httpFetch("https://api.test/x", { method: "POST", body: f });
    expect(slice).not.toHaveBeenCalled();
    slice.mockRestore();
    expect(calls.map((c) => c[0])).toEqual(["fetch", "fetch_send_file"]);
    expect(calls[1]![4]).toMatch(/^\r\n--.+\r\nContent-Disposition: form-data; name="nome"\r\n\r\nFormatura 2026\r\n--.+--\r\n$/);
  });

  it("may be the whole body: only its path crosses, with its type and size", async () => {
    const { calls, httpFetch } = plugin();
    const file = new LocalFile("/fotos/a.mp4", "a.mp4", 50_000_000, "video/mp4", new Blob([]));
    const response = await httpFetch("https://api.test/x", { method: "PUT", body: file });
    expect(response.status).toBe(201);
    expect(calls).toEqual([["fetch", 50_000_000], ["fetch_send_file", "/fotos/a.mp4", 50_000_000, "", ""]]);
    expect(() => createHttpFetch(undefined, {} as Core, (async () => new Response()) as typeof fetch)("https://api.test/x", { method: "PUT", body: file }))
      .toThrow(TypeError);
  });

  it("stops the request, never sending it short, when the native side refuses the file", async () => {
    const { calls, httpFetch } = plugin("the file changed size");
    const sent = httpFetch("https://api.test/x", { method: "POST", body: form() });
    await expect(sent).rejects.toThrow(new LocalFileError());
    await expect(sent).rejects.toBeInstanceOf(TypeError);
    await expect(sent).rejects.toThrow("Não foi possível ler o arquivo");
    // Nothing of the body crossed: the text around the file was refused with it.
    expect(calls.map((c) => c[0])).toEqual(["fetch", "fetch_send_file", "fetch_cancel"]);
  });

  it("reports the request's own refusal, not the file call's, when both go at once", async () => {
    const { calls, httpFetch } = plugin(undefined, undefined, "url not allowed by the scope");
    const error = await httpFetch("https://api.test/x", { method: "POST", body: form() }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect((error as Error).name).toBe("TypeError");
    expect((error as Error).message).toBe("url not allowed by the scope");
    expect(calls.map((c) => c[0])).toEqual(["fetch", "fetch_send_file"]);
  });

  it.each([
    ["a file that ended early while it was sent", "the file changed while it was being sent", LocalFileError],
    ["any other failure of the exchange", "connection refused", TypeError],
  ])("tells %s from a network failure", async (_, failure, kind) => {
    const { httpFetch } = plugin(undefined, failure);
    const error = await httpFetch("https://api.test/x", { method: "POST", body: form() }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect((error as Error).name).toBe(kind.name);
  });
});
