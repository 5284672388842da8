// The print PDF of the invitations, written by hand: PDF 1.4 with each invitation's JPEG embedded
// unchanged (DCT filter), one page per invitation or several per sheet with optional crop marks.
// Nothing else goes in (no fonts, no compression, no boxes), so every byte is fixed by the
// inputs and the file can be checked against a golden copy and real readers.

import packageJson from "../../../package.json";

export type ConvitePdfImage = { jpeg: Uint8Array; larguraPx: number; alturaPx: number };

export type ConvitePdfSheet = {
  largura: number;
  altura: number;
  margem: number;
  espacamento: number;
  colunas: number;
  linhas: number;
  marcasCorte: boolean;
};

export type ConvitePdfOptions = {
  modo: "pagina" | "folha";
  /** Invitation size in mm, bleed included on both sides. */
  conviteLargura: number;
  conviteAltura: number;
  titulo: string;
  /** Bleed in mm on each side, already inside the invitation size; the crop marks stand on the trim lines. */
  sangria?: number;
  folha?: ConvitePdfSheet | null;
};

export type PlacedImage = { indice: number; x: number; y: number; largura: number; altura: number };
export type PdfPage = { largura: number; altura: number; marcas: boolean; imagens: PlacedImage[] };

export const PDF_PRODUCER = `Vamoli Graduella - ${packageJson.name}`;

const MM = 72 / 25.4;
export const mmToPt = (mm: number) => mm * MM;

/** A number as the file writes it: two decimals, never "-0.00". */
export function pdfNumber(n: number): string {
  const text = n.toFixed(2);
  return text === "-0.00" ? "0.00" : text;
}

/** A PDF string: backslash and parentheses escaped, everything outside printable ASCII dropped. */
export function pdfString(text: string): string {
  let out = "";
  for (const ch of text) {
    const code = ch.codePointAt(0) ?? 0;
    if (code < 0x20 || code > 0x7e) continue;
    out += ch === "\\" || ch === "(" || ch === ")" ? `\\${ch}` : ch;
  }
  return `(${out})`;
}

/** Columns and rows of invitations (w × h mm) that fit on a sheet within its margin and spacing. */
export function sheetGrid(
  folha: { largura: number; altura: number; margem: number; espacamento: number },
  largura: number,
  altura: number,
): { colunas: number; linhas: number } {
  const usableW = folha.largura - 2 * folha.margem;
  const usableH = folha.altura - 2 * folha.margem;
  return {
    colunas: Math.max(1, Math.floor((usableW + folha.espacamento) / (largura + folha.espacamento))),
    linhas: Math.max(1, Math.floor((usableH + folha.espacamento) / (altura + folha.espacamento))),
  };
}

/** Width and height of a JPEG read from its frame header; 1 × 1 when none is found. */
export function jpegSize(bytes: Uint8Array): { largura: number; altura: number } {
  let i = 2;
  while (i + 9 < bytes.length) {
    if (bytes[i] !== 0xff) {
      i++;
      continue;
    }
    const marker = bytes[i + 1]!;
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { altura: (bytes[i + 5]! << 8) | bytes[i + 6]!, largura: (bytes[i + 7]! << 8) | bytes[i + 8]! };
    }
    i += 2 + ((bytes[i + 2]! << 8) | bytes[i + 3]!);
  }
  return { largura: 1, altura: 1 };
}

/** Where each image goes: one page per image, or a centred grid per sheet filled from the top. */
export function imposePages(count: number, options: ConvitePdfOptions): PdfPage[] {
  const w = mmToPt(options.conviteLargura);
  const h = mmToPt(options.conviteAltura);
  const folha = options.modo === "folha" ? options.folha : null;
  if (!folha) {
    return Array.from({ length: count }, (_, k) => ({ largura: w, altura: h, marcas: false, imagens: [{ indice: k, x: 0, y: 0, largura: w, altura: h }] }));
  }
  const sheetW = mmToPt(folha.largura);
  const sheetH = mmToPt(folha.altura);
  const margin = mmToPt(folha.margem);
  const spacing = mmToPt(folha.espacamento);
  const cols = Math.max(1, folha.colunas);
  const rows = Math.max(1, folha.linhas);
  const perPage = cols * rows;
  const blockW = cols * w + (cols - 1) * spacing;
  const blockH = rows * h + (rows - 1) * spacing;
  const left = Math.max(margin, (sheetW - blockW) / 2);
  const top = Math.min(sheetH - margin, (sheetH + blockH) / 2);
  const pages: PdfPage[] = [];
  for (let first = 0; first < count; first += perPage) {
    const imagens: PlacedImage[] = [];
    for (let k = 0; k < perPage && first + k < count; k++) {
      const col = k % cols;
      const row = Math.floor(k / cols);
      imagens.push({ indice: first + k, x: left + col * (w + spacing), y: top - (row + 1) * h - row * spacing, largura: w, altura: h });
    }
    pages.push({ largura: sheetW, altura: sheetH, marcas: folha.marcasCorte, imagens });
  }
  return pages;
}

/**
 * The crop-mark block of a page: eight 3 mm strokes per image, 1 mm away from the image. The
 * marks stand on the trim lines (the image's edges moved in by the bleed) and start outside the
 * bleed, so a printer cutting along them cuts the bleed away; without bleed they mark the edges.
 */
export function cropMarks(imagens: PlacedImage[], sangriaPt = 0): string {
  const len = mmToPt(3);
  const gap = mmToPt(1);
  const n = pdfNumber;
  const line = (xa: number, ya: number, xb: number, yb: number) => `${n(xa)} ${n(ya)} m ${n(xb)} ${n(yb)} l S`;
  const out = ["q", "0.5 w", "0 G"];
  for (const img of imagens) {
    const x0 = img.x;
    const x1 = img.x + img.largura;
    const y0 = img.y;
    const y1 = img.y + img.altura;
    for (const y of [y0 + sangriaPt, y1 - sangriaPt]) {
      out.push(line(x0 - gap - len, y, x0 - gap, y), line(x1 + gap, y, x1 + gap + len, y));
    }
    for (const x of [x0 + sangriaPt, x1 - sangriaPt]) {
      out.push(line(x, y0 - gap - len, x, y0 - gap), line(x, y1 + gap, x, y1 + gap + len));
    }
  }
  out.push("Q");
  return out.join("\n");
}

const latin1 = (text: string): Uint8Array => {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 0xff;
  return out;
};

/** The PDF's bytes. Fails with "Nenhum convite para gerar o PDF." without images. */
export function buildConvitePdf(images: ConvitePdfImage[], options: ConvitePdfOptions): Uint8Array {
  if (images.length === 0) throw new Error("Nenhum convite para gerar o PDF.");
  const pages = imposePages(images.length, options);
  const n = images.length;
  const parts: Uint8Array[] = [];
  const offsets: number[] = [];
  let size = 0;
  const put = (chunk: Uint8Array) => {
    parts.push(chunk);
    size += chunk.length;
  };
  const text = (...lines: string[]) => put(latin1(lines.map((l) => `${l}\n`).join("")));
  const open = (num: number) => {
    offsets[num] = size;
    text(`${num} 0 obj`);
  };

  text("%PDF-1.4");
  put(new Uint8Array([0x25, 0xe2, 0xe3, 0xcf, 0xd3, 0x0a]));

  const pageObj = (p: number) => 4 + n + 2 * p;
  open(1);
  text("<< /Type /Catalog /Pages 2 0 R >>", "endobj");
  open(2);
  text(`<< /Type /Pages /Count ${pages.length} /Kids [${pages.map((_, p) => `${pageObj(p)} 0 R`).join(" ")}] >>`, "endobj");
  open(3);
  text(`<< /Title ${pdfString(options.titulo)} /Producer ${pdfString(PDF_PRODUCER)} >>`, "endobj");

  images.forEach((img, k) => {
    open(4 + k);
    text(
      `<< /Type /XObject /Subtype /Image /Name /Im${k} /Width ${img.larguraPx} /Height ${img.alturaPx} /ColorSpace /DeviceRGB ` +
        `/BitsPerComponent 8 /Filter /DCTDecode /Length ${img.jpeg.length} >>`,
      "stream",
    );
    put(img.jpeg);
    text("", "endstream", "endobj");
  });

  const sangriaPt = mmToPt(options.sangria ?? 0);
  pages.forEach((page, p) => {
    const num = pageObj(p);
    const used = [...new Set(page.imagens.map((i) => i.indice))];
    const xobjects = used.map((k) => `/Im${k} ${4 + k} 0 R`).join(" ");
    open(num);
    text(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${pdfNumber(page.largura)} ${pdfNumber(page.altura)}] ` +
        `/Resources << /XObject << ${xobjects} >> >> /Contents ${num + 1} 0 R >>`,
      "endobj",
    );
    let content = page.imagens
      .map((i) => `q ${pdfNumber(i.largura)} 0 0 ${pdfNumber(i.altura)} ${pdfNumber(i.x)} ${pdfNumber(i.y)} cm /Im${i.indice} Do Q`)
      .join("\n");
    if (page.marcas) content += `\n${cropMarks(page.imagens, sangriaPt)}`;
    open(num + 1);
    text(`<< /Length ${content.length} >>`, "stream", content, "endstream", "endobj");
  });

  const last = 3 + n + 2 * pages.length;
  const xref = size;
  const entries = ["xref", `0 ${last + 1}`, "0000000000 65535 f "];
  for (let num = 1; num <= last; num++) entries.push(`${String(offsets[num]).padStart(10, "0")} 00000 n `);
  text(...entries, "trailer", `<< /Size ${last + 1} /Root 1 0 R /Info 3 0 R >>`, "startxref", String(xref), "%%EOF");

  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
