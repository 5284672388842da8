// @vitest-environment node
// The print PDF read by real readers (qpdf and poppler, installed by scripts/setup): the
// structure checks out, the pages have the right sizes, the JPEGs come back byte for byte and the
// rendered sheets show each solid-colour invitation at the centre the imposition computed.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, test } from "vitest";
import { solidJpeg } from "../../../../tests/fakes/api/jpeg.mjs";
import { buildConvitePdf, imposePages, jpegSize, type ConvitePdfImage, type ConvitePdfOptions } from "./pdf";

const dir = mkdtempSync(join(tmpdir(), "convite-pdf-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const COLOURS: [number, number, number][] = [
  [220, 30, 30], [30, 160, 40], [40, 60, 210], [230, 200, 20], [200, 40, 200], [20, 190, 200],
  [120, 60, 20], [250, 140, 0], [90, 90, 90], [150, 220, 120], [10, 20, 90],
];

function fixture(colour: [number, number, number]): ConvitePdfImage {
  const jpeg = solidJpeg(72, 40, colour);
  const { largura, altura } = jpegSize(jpeg);
  return { jpeg, larguraPx: largura, alturaPx: altura };
}

function write(name: string, images: ConvitePdfImage[], options: ConvitePdfOptions): string {
  const path = join(dir, name);
  writeFileSync(path, buildConvitePdf(images, options));
  return path;
}

const run = (cmd: string, args: string[]) => {
  const result = spawnSync(cmd, args, { encoding: "utf8" });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
};

/** Pixel (x, y) of a binary PPM (P6, maxval 255). */
function ppmPixel(ppm: Buffer, x: number, y: number): number[] {
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 40).toString("latin1"))!;
  const width = Number(header[1]);
  const at = header[0].length + (y * width + x) * 3;
  return [ppm[at]!, ppm[at + 1]!, ppm[at + 2]!];
}

const near = (got: number[], want: number[]) => got.every((v, i) => Math.abs(v - want[i]!) <= 24);

describe("the print PDF in real readers", () => {
  const images = COLOURS.map(fixture);
  const sheet: ConvitePdfOptions = {
    modo: "folha", conviteLargura: 90, conviteAltura: 50, titulo: "Convites Medicina (2026)",
    folha: { largura: 210, altura: 297, margem: 10, espacamento: 4, colunas: 2, linhas: 5, marcasCorte: true },
  };

  test("11 cards on A4: structure, sizes, embedded JPEGs and where each one is drawn", () => {
    const pdf = write("folhas.pdf", images, sheet);
    const check = run("qpdf", ["--check", pdf]);
    expect(check.status, check.stdout + check.stderr).toBe(0);

    const info = run("pdfinfo", [pdf]);
    expect(info.stderr).toBe("");
    expect(info.stdout).toMatch(/^Pages:\s+2$/m);
    expect(info.stdout).toMatch(/^Page size:\s+595\.28 x 841\.89 pts \(A4\)$/m);
    expect(info.stdout).toMatch(/^Title:\s+Convites Medicina \(2026\)$/m);

    const list = run("pdfimages", ["-list", pdf]).stdout.trim().split("\n").slice(2);
    expect(list).toHaveLength(11);
    expect(list.every((line) => line.split(/\s+/)[9] === "jpeg")).toBe(true);
    execFileSync("pdfimages", ["-j", pdf, join(dir, "img")]);
    const extracted = readdirSync(dir).filter((f) => f.startsWith("img-")).sort();
    expect(extracted.map((f) => readFileSync(join(dir, f)))).toEqual(images.map((i) => Buffer.from(i.jpeg)));

    execFileSync("pdftoppm", ["-r", "30", pdf, join(dir, "sheet")]);
    const pages = imposePages(images.length, sheet);
    const scale = 30 / 72;
    pages.forEach((page, p) => {
      const ppm = readFileSync(join(dir, `sheet-${p + 1}.ppm`));
      for (const img of page.imagens) {
        const cx = Math.round((img.x + img.largura / 2) * scale);
        const cy = Math.round((page.altura - img.y - img.altura / 2) * scale);
        expect(near(ppmPixel(ppm, cx, cy), COLOURS[img.indice]!), `image ${img.indice} on sheet ${p + 1}`).toBe(true);
      }
    });
    // The second sheet's single card sits where the first sheet's first card does; its neighbour is blank.
    const second = readFileSync(join(dir, "sheet-2.ppm"));
    const [first, neighbour] = pages[0]!.imagens;
    const centre = (img: typeof first) => [Math.round((img!.x + img!.largura / 2) * scale), Math.round((841.89 - img!.y - img!.altura / 2) * scale)] as const;
    expect(near(ppmPixel(second, ...centre(first)), COLOURS[10]!)).toBe(true);
    expect(ppmPixel(second, ...centre(neighbour))).toEqual([255, 255, 255]);
  });

  test("page mode: one page per invitation of its exact size", () => {
    const pdf = write("paginas.pdf", images.slice(0, 3), { modo: "pagina", conviteLargura: 100, conviteAltura: 150, titulo: "Convites" });
    expect(run("qpdf", ["--check", pdf]).status).toBe(0);
    const boxes = run("pdfinfo", ["-f", "1", "-l", "3", "-box", pdf]).stdout;
    expect(boxes.match(/MediaBox:\s+0\.00\s+0\.00\s+283\.46\s+425\.20/g)).toHaveLength(3);
  });

  test("a broken cross-reference is caught by the check", () => {
    const bytes = Buffer.from(buildConvitePdf(images.slice(0, 1), sheet));
    const broken = bytes.toString("latin1").replace(/startxref\n\d+/, "startxref\n17");
    const path = join(dir, "quebrado.pdf");
    writeFileSync(path, Buffer.from(broken, "latin1"));
    expect(run("qpdf", ["--check", path]).status).not.toBe(0);
  });
});
