import { absoluteMediaUrl, baseName, formatBytes, formatDate, initials } from "./format";

describe("formatBytes", () => {
  it.each([
    [undefined, " "],
    [null, " "],
    [0, " "],
    [-5, " "],
    [Number.NaN, " "],
    [500, "500 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10 * 1024, "10 KB"],
    [1024 * 1024 - 1, "1024 KB"],
    [5.25 * 1024 ** 3, "5.3 GB"],
    [3 * 1024 ** 5, "3072 TB"],
  ])("%s → %j", (n, want) => expect(formatBytes(n)).toBe(want));
});

describe("formatDate", () => {
  // Brasília is west of Greenwich: a bare date read as UTC would show the day before.
  beforeAll(() => void vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterAll(() => void vi.unstubAllEnvs());

  it.each([
    ["2024-03-05", "05 de mar. de 2024"],
    ["2024-03-05T01:30:00Z", "04 de mar. de 2024"],
    ["2024-12-31T12:00:00-03:00", "31 de dez. de 2024"],
    [new Date("2023-01-09T15:00:00-03:00"), "09 de jan. de 2023"],
    [null, " "],
    [undefined, " "],
    ["", " "],
    ["ontem", " "],
    ["2024-13-45", " "],
  ])("%j → %j", (value, want) => expect(formatDate(value)).toBe(want));
});

describe("initials", () => {
  it.each([
    ["", "?"],
    [null, "?"],
    ["   ", ""],
    ["ana", "AN"],
    ["  élia  ", "ÉL"],
    ["Ana Maria Souza", "AS"],
    ["joão\tda silva", "JS"],
    ["x", "X"],
  ])("%j → %j", (name, want) => expect(initials(name)).toBe(want));
});

describe("baseName", () => {
  it.each([
    ["/home/ana/fotos/IMG_1.JPG", "IMG_1.JPG"],
    ["C:\\Users\\ana\\a b.png", "a b.png"],
    ["mixed/dir\\file.txt", "file.txt"],
    ["plain.jpg", "plain.jpg"],
    ["/home/ana/", "/home/ana/"],
  ])("%j → %j", (path, want) => expect(baseName(path)).toBe(want));
});

describe("absoluteMediaUrl", () => {
  const base = "https://painel.example.com.br";
  it.each([
    [null, null],
    ["", null],
    ["https://cdn.example.com/a.png", "https://cdn.example.com/a.png"],
    ["http://x.test/a.png", "http://x.test/a.png"],
    ["/media/a.png", `${base}/media/a.png`],
    ["media/a.png", `${base}/media/a.png`],
  ])("%j → %j", (url, want) => expect(absoluteMediaUrl(url, base)).toBe(want));

  it("does not double the slash of a base that ends with one", () =>
    expect(absoluteMediaUrl("/a.png", `${base}/`)).toBe(`${base}/a.png`));
});
