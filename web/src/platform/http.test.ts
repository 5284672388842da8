// @vitest-environment node
import { describe, expect, it } from "vitest";
import { encodeMultipart } from "./http";

describe("encodeMultipart", () => {
  it("writes each field and file as fetch would, escaping names and normalising line breaks", async () => {
    const form = new FormData();
    form.append('nome "da"\nturma', "linha 1\nlinha 2\rfim");
    form.append("foto", new File([new Uint8Array([0, 255, 10])], "a\"b.jpg", { type: "image/jpeg" }));
    form.append("anexo", new Blob(["x"]));
    const { blob, type } = encodeMultipart(form);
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
});
